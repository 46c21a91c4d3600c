/*
 * Tests the URL check and query encoding on their own, then the two devices that open addresses.
 * The desktop tests launch a real child process, but PATH is pointed at a temporary folder, so the
 * xdg-open found there is either a small script or absent. The script writes its arguments to a
 * file in a second folder, and the test polls for that file to learn exactly what was passed.
 */
#include "platform/services/device.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/services/log.h"
#include "test_support.h"

namespace engine {
namespace {

using namespace std::chrono_literals;

TEST(IsWebUrl, AcceptsOnlyAbsoluteHttpAddressesWithAHost) {
    // The scheme matches in any letter case, and a port, user info or bracketed IPv6 host is
    // allowed. Text such as javascript: is harmless to the check when it sits inside the query.
    const std::vector<std::string> accepted = {
        "http://example.com",
        "https://example.com/path?q=1&r=%20#frag",
        "HTTPS://Example.COM/",
        "hTTp://a",
        "https://user:pw@host.test:8080/x",
        "http://[::1]:80/",
        "http://127.0.0.1:5/?next=javascript:alert(1)",
    };
    // Besides other schemes, this covers text after // that still names no host, such as ":80" or
    // "user@", and whitespace, control bytes and backslashes anywhere. The length 14 keeps the NUL
    // and the x behind it in the string.
    const std::vector<std::string> refused = {
        "",
        "-flag",
        "--help",
        "javascript:alert(1)",
        "file:///etc/passwd",
        "intent://scan/#Intent;scheme=zxing;end",
        "ftp://host/file",
        "mailto:a@b.test",
        "data:text/html,<b>x</b>",
        "httpx://host",
        "http://",
        "https://",
        "https:/x",
        "http:host",
        "http:///path",
        "http://:80/",
        "http://user@/",
        "http://host:port/",
        "http://[::1/",
        " http://host",
        "http://host/a b",
        "http://host\n",
        "http://ho\tst",
        "http://host/\x7f",
        std::string("http://host/\0x", 14),
        "http://host\\@evil.test/",
    };
    for (const auto& u : accepted) EXPECT_TRUE(is_web_url(u)) << u;
    for (const auto& u : refused) EXPECT_FALSE(is_web_url(u)) << u;
}

TEST(UrlEncodeQueryValue, KeepsUnreservedAndEncodesEveryOtherByte) {
    struct Case {
        std::string in, out;
    };
    // Encoding works on bytes, not characters: é is two bytes in UTF-8 and becomes %C3%A9. Hex
    // digits are upper case.
    const std::vector<Case> cases = {
        {"com.studio.schoolhero", "com.studio.schoolhero"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b+c&d=e/f?g#h%", "a%20b%2Bc%26d%3De%2Ff%3Fg%23h%25"},
        {"é", "%C3%A9"},
        {std::string("\0\n\xff", 3), "%00%0A%FF"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(url_encode_query_value(c.in), c.out) << c.in;
}

TEST(RecordingDevice, KeepsOnlyTheAddressesItAccepts) {
    RecordingDevice device;
    EXPECT_TRUE(device.open_url("https://a.test/"));
    EXPECT_FALSE(device.open_url("file:///etc/passwd"));
    EXPECT_EQ(device.opened_urls, std::vector<std::string>{"https://a.test/"});
}

class DesktopDeviceTest : public ::testing::Test {
protected:
    test::TempDir bin;   // the only folder on PATH
    test::TempDir out;
    test::ScopedEnv path{"PATH", bin.path().string()};
    RecordingLog log;
    int quits = 0;
    // The quit callback only counts, so the test process keeps running.
    DesktopDevice device{"com.studio.schoolhero", log, [this] { ++quits; }};

    // A stand-in xdg-open that writes how many arguments it got and each one.
    void install_fake_xdg_open() {
        const auto script = bin / "xdg-open";
        const auto result = out / "args";
        // The script writes under a temporary name and then renames, so the polling reader never
        // sees a half-written file. It calls mv by full path because PATH holds only the bin
        // folder.
        test::write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + result.string() + ".tmp'\n/bin/mv '" +
                                     result.string() + ".tmp' '" + result.string() + "'\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }

    std::string wait_for_args() {
        const auto result = out / "args";
        // The child runs on its own schedule, so its result is polled for up to ten seconds. On
        // timeout the returned text makes the caller's comparison fail with a readable reason.
        for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
            if (std::filesystem::exists(result)) return test::read_file(result);
            std::this_thread::sleep_for(5ms);
        }
        return "(xdg-open never ran)";
    }
};

TEST_F(DesktopDeviceTest, OpensAddressAsASingleArgumentWithoutAShellAndLeavesNoChild) {
    install_fake_xdg_open();
    // A shell would split this at &, ; and |, and run the id commands. Passed directly, it arrives
    // as one argument, so the script reports 1 and then the unchanged address.
    const std::string url = "https://a.test/x?a=1&b=$(id)`id`;c='d'|e>f";
    ASSERT_TRUE(device.open_url(url));
    EXPECT_EQ(wait_for_args(), "1\n" + url + "\n");
    // With WNOHANG, waitpid gives 0 for a running child and a process id for a finished, unreaped
    // one. Only -1 with ECHILD means no child remains, and errno is cleared first so an old value
    // cannot pass.
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "nothing of ours is left to reap";
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(log.count(LogLevel::Warning), 0u);
}

TEST_F(DesktopDeviceTest, RefusesAddressesOutsideTheWeb) {
    // With a working xdg-open in place, a false result must come from the refusal and not from a
    // missing program.
    install_fake_xdg_open();
    for (const char* url : {"file:///etc/passwd", "-h", "javascript:alert(1)"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(device.open_url(url));
    }
    EXPECT_EQ(log.count(LogLevel::Warning, "refused"), 3u);
    EXPECT_FALSE(std::filesystem::exists(out / "args"));
}

TEST_F(DesktopDeviceTest, MissingXdgOpenIsAWarningNotASuccess) {
    // No script was installed, so the launch fails even though the address is acceptable, and that
    // failure must reach the return value.
    EXPECT_FALSE(device.open_url("https://a.test/"));
    EXPECT_EQ(log.count(LogLevel::Warning, "xdg-open"), 1u);
}

TEST_F(DesktopDeviceTest, VibrationIsLoggedAndQuitReachesTheGame) {
    device.vibrate();
    EXPECT_EQ(log.count(LogLevel::Message, "vibrate"), 1u);
    device.quit();
    EXPECT_EQ(quits, 1);
}

}  // namespace
}  // namespace engine
