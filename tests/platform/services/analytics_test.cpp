/*
 * Checks that FileAnalytics appends each report as one JSON object on its own line, whatever bytes
 * the text holds, and that an unusable path costs one logged error while later reports are dropped
 * quietly. The tests write into a temporary folder, read the file back and look at the recording
 * log for errors. RecordingAnalytics is checked only for keeping reports in call order.
 */
#include "platform/services/analytics.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/services/log.h"
#include "test_support.h"

namespace engine {
namespace {

class FileAnalyticsTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::filesystem::path file = dir / "logs" / "analytics.jsonl";
    RecordingLog log;
};

TEST_F(FileAnalyticsTest, AppendsOneObjectPerLineInFieldOrder) {
    // Two separate objects use the same path, so the second has to append to the first one's line
    // instead of truncating the file.
    FileAnalytics(file, log).report("GamePlay", "LevelCompleted", "3");
    FileAnalytics(file, log).report("Shop", "Bought", "hat");
    EXPECT_EQ(test::read_lines(file), (std::vector<std::string>{
                                          R"({"event":"GamePlay","params":{"LevelCompleted":"3"}})",
                                          R"({"event":"Shop","params":{"Bought":"hat"}})",
                                      }));
    EXPECT_EQ(log.entries().size(), 0u);
}

TEST_F(FileAnalyticsTest, AnyTextStaysOneValidLine) {
    // The explicit length 5 keeps the NUL and the x after it; built from the bare literal, the
    // string would end at "nul".
    const std::vector<std::string> texts = {
        "quote \" here", "back\\slash", "new\nline", "cr\r", "tab\t", std::string("nul\0x", 5), "\x01\x1f",
        "ünï 😀", "}{\",", "",
    };
    FileAnalytics analytics(file, log);
    for (const auto& t : texts) analytics.report(t, t + "k", t + "v");
    // 0xff never occurs in UTF-8, 0xc3 lacks its second byte, and 0x80 continues a character that
    // was never started.
    analytics.report("bad\xff", "key\xc3", "\x80");

    // The analytics object is still alive here, so reports must reach the file without waiting for
    // its destructor.
    const auto lines = test::read_lines(file);
    // Fatal on mismatch because the loop indexes lines by i.
    ASSERT_EQ(lines.size(), texts.size() + 1);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        const auto j = nlohmann::json::parse(lines[i]);
        EXPECT_EQ(j.at("event"), texts[i]);
        EXPECT_EQ(j.at("params").size(), 1u);
        EXPECT_EQ(j.at("params").at(texts[i] + "k"), texts[i] + "v");
    }
    const auto last = nlohmann::json::parse(lines.back());   // invalid UTF-8 replaced, not thrown
    // The three bytes are U+FFFD, the replacement character, in UTF-8.
    EXPECT_EQ(last.at("event"), "bad\xef\xbf\xbd");
    EXPECT_EQ(log.entries().size(), 0u);
}

TEST_F(FileAnalyticsTest, UnwritableFileIsLoggedOnceAndReportsAreDropped) {
    test::write_file(dir / "blocker", "");
    std::filesystem::create_directories(dir / "a-folder");
    // Two ways to fail: a parent that is a regular file, so the path cannot be created, and a
    // target that is itself a folder.
    for (const auto& target : {dir / "blocker" / "analytics.jsonl", dir / "a-folder"}) {
        SCOPED_TRACE(target);
        RecordingLog l;
        FileAnalytics analytics(target, l);
        for (int i = 0; i < 3; ++i) analytics.report("GamePlay", "LevelCompleted", "1");
        EXPECT_EQ(l.count(LogLevel::Error), 1u);
        EXPECT_EQ(l.count(LogLevel::Error, target.string()), 1u);
    }
}

TEST(RecordingAnalytics, KeepsReportsInOrder) {
    RecordingAnalytics a;
    a.report("E1", "k", "v");
    a.report("E2", "k2", "v2");
    EXPECT_EQ(a.reports(), (std::vector<RecordingAnalytics::Report>{{"E1", "k", "v"}, {"E2", "k2", "v2"}}));
}

}  // namespace
}  // namespace engine
