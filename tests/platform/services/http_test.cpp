/*
 * Checks two HTTP clients, one driven by curl against a real server on the loopback interface and
 * one answering from a table in memory. In both, a get call hands back a shared request that is
 * still pending, and it is poll() that brings it to done, so each test starts requests, polls, and
 * then reads flags, status, body or image from the same objects. The server runs on its own
 * threads and shares with the test thread only a few values, the changing ones atomic. Failures
 * come in two kinds: http_error for a finished reply with an error status, and network_error for
 * all that prevents a usable result, including oversized bodies and pictures that do not decode.
 */
#include "platform/services/http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/services/log.h"
#include "test_support.h"

namespace engine {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Extra headers must each end in CRLF, because the blank line that closes the header block is
// appended right after them. The length is taken from the body, so reply("200 OK", "hello")
// announces 5 bytes.
std::string reply(const std::string& status, const std::string& body, const std::string& headers = {}) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

// A blocking HTTP/1.1 server on 127.0.0.1 answering from a table of raw
// replies by path. One thread per connection; everything stops when the
// server is destroyed, or by itself after a minute if a test forgets to.
class LoopbackServer {
public:
    struct Route {
        std::string raw;     // sent as is, then the connection is closed
        bool hold = false;   // never answer: wait until the server stops
    };

    // The socket is bound and listening before the constructor returns, so a client may connect at
    // once, even before run() reaches its first accept. On failure the thread is not started and
    // port_ stays 0; the test is marked failed but goes on.
    explicit LoopbackServer(std::map<std::string, Route> routes) : routes_(std::move(routes)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, so test programs running side by side do not
        // collide. getsockname below reads back the one it chose.
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            ADD_FAILURE() << "could not start the loopback server";
            return;
        }
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { run(); });
    }

    // The order matters: the flag ends run() and releases held replies, the join waits until run()
    // has joined every connection thread, and only then is the listener closed and the routes
    // destroyed, with no thread left to use them.
    ~LoopbackServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) close(listener_);
    }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }
    // Counts connections whose request has been read or given up on, before the reply goes out, so
    // a client holding a reply has already been counted.
    int requests() const { return requests_; }

private:
    void run() {
        const auto give_up = Clock::now() + 60s;
        std::vector<std::thread> connections;
        while (!stop_ && Clock::now() < give_up) {
            pollfd p{listener_, POLLIN, 0};
            // The 20 ms timeout bounds how long a set stop_ can go unnoticed, since a plain accept
            // would block until somebody connects.
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = accept(listener_, nullptr, nullptr);
            if (fd >= 0) connections.emplace_back([this, fd] { serve(fd); });
        }
        // Needed when the loop ended by the time limit: a held route waits for stop_ alone, and
        // the joins below would otherwise wait for it without end.
        stop_ = true;
        for (auto& t : connections) t.join();
    }

    void serve(int fd) {
        // Five seconds for each blocking recv or send, so a silent client cannot keep this thread,
        // and with it the destructor, waiting forever.
        const timeval limit{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        std::string request;
        char buf[1024];
        // Headers may arrive in several pieces, so reading goes on until the blank line that ends
        // them. The 16384 byte cap stops a client that does not send one.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, static_cast<std::size_t>(n));
        }
        ++requests_;
        // "GET /path HTTP/1.1"
        const std::size_t start = request.find(' ') + 1;
        // For "GET /text HTTP/1.1" start is 4 and the next space is at 9, giving "/text". Without
        // any space, npos + 1 wraps to 0 and the whole request is taken as the path, which ends in
        // the 404 reply.
        const std::string path = request.substr(start, request.find(' ', start) - start);
        // Lookups from several connection threads need no lock because the table does not change
        // after construction.
        const auto it = routes_.find(path);
        const Route route = it != routes_.end() ? it->second : Route{reply("404 Not Found", "no such page")};
        if (route.hold) {
            while (!stop_) std::this_thread::sleep_for(5ms);
        } else {
            std::size_t sent = 0;
            while (sent < route.raw.size()) {
                // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write
                // to a closed connection into an error return; by default it would raise SIGPIPE
                // and end the test program.
                const ssize_t n = send(fd, route.raw.data() + sent, route.raw.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;   // the client gave up on a reply it found too big
                sent += static_cast<std::size_t>(n);
            }
        }
        // For replies without a Content-Length, closing the connection is what tells the client
        // that the body is complete.
        close(fd);
    }

    std::map<std::string, Route> routes_;
    int listener_ = -1;
    // Written before thread_ starts and not changed afterwards, so it needs no atomic.
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

// Polls until every request is done; a generous bound turns a hang into a failure.
bool poll_until_done(Http& http, const std::vector<std::shared_ptr<HttpRequest>>& requests) {
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
        http.poll();
        // Polling comes before the check, so requests that finish in the first poll return without
        // a sleep, and an empty list counts as done.
        bool all = true;
        for (const auto& r : requests) all = all && r->done;
        if (all) return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

// Port that nothing listens on: bound, then released.
int closed_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

// Three by two pixels, which is 24 bytes once decoded to RGBA; the picture tests rely on these
// numbers.
const std::string kPng = test::make_png(3, 2, 4);
// The header says 1x1 while the data inflates to 256 MiB, so the size in the header alone does not
// reveal it.
const std::string kBomb = test::make_png_bomb(1, 1, 256u << 20);
const std::string kBig(200'000, 'x');

// Member order is part of the setup: the proxy variables are set before the client exists, and
// http comes last so that it is destroyed first, while the log it writes to and the server are
// still alive.
class CurlHttpTest : public ::testing::Test {
protected:
    // Requests go straight to the loopback server, whatever the machine's proxy settings.
    test::ScopedEnv no_proxy_{"no_proxy", "*"};
    test::ScopedEnv no_proxy_upper_{"NO_PROXY", "*"};

    // The announced and unannounced variants differ in Content-Length: with it a client can refuse
    // from the headers, without it only by counting bytes as they arrive.
    LoopbackServer server{{
        {"/text", {reply("200 OK", "hello")}},
        {"/fail", {reply("500 Internal Server Error", "boom")}},
        {"/moved", {reply("301 Moved Permanently", "", "Location: /text\r\n")}},
        {"/to-file", {reply("302 Found", "", "Location: file:///etc/passwd\r\n")}},
        {"/loop", {reply("302 Found", "", "Location: /loop\r\n")}},
        {"/slow", {"", true}},
        {"/big-announced", {reply("200 OK", kBig)}},
        {"/big-unannounced", {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + kBig}},
        {"/exactly-1000", {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(1000, 'y')}},
        {"/png", {reply("200 OK", kPng, "Content-Type: image/png\r\n")}},
        {"/garbage", {reply("200 OK", "this is not a picture", "Content-Type: image/png\r\n")}},
        {"/bomb", {reply("200 OK", kBomb, "Content-Type: image/png\r\n")}},
    }};
    RecordingLog log;
    // Optional so that a test can destroy the client early with reset() or replace it with
    // emplace().
    std::optional<CurlHttp> http{std::in_place, log};

    // Every request is checked here: none may complete inside get_*.
    std::shared_ptr<HttpRequest> text(const std::string& url, HttpLimits limits = {}) {
        auto r = http->get_text(url, limits);
        EXPECT_FALSE(r->done) << url << " completed inside get_text";
        return r;
    }
    std::shared_ptr<HttpRequest> image(const std::string& url, HttpLimits limits = {}) {
        auto r = http->get_image(url, limits);
        EXPECT_FALSE(r->done) << url << " completed inside get_image";
        return r;
    }
};

// An error status is still a complete reply: the body is kept, error reads for example "HTTP 404",
// and network_error stays false. The redirect is followed, so "/moved" reports the 200 of its
// target and not its own 301.
TEST_F(CurlHttpTest, TextRepliesAndHttpErrors) {
    struct Case {
        const char* path;
        long status;
        bool http_error;
        const char* body;
    };
    const std::vector<Case> cases = {
        {"/text", 200, false, "hello"},
        {"/moved", 200, false, "hello"},
        {"/fail", 500, true, "boom"},
        {"/nowhere", 404, true, "no such page"},
    };
    std::vector<std::shared_ptr<HttpRequest>> requests;
    for (const Case& c : cases) requests.push_back(text(server.url(c.path)));
    // Requests count as in flight from the moment they are made, before any poll.
    EXPECT_EQ(http->in_flight(), cases.size());
    ASSERT_TRUE(poll_until_done(*http, requests));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const HttpRequest& r = *requests[i];
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(r.network_error) << r.error;
        EXPECT_EQ(r.http_error, c.http_error);
        EXPECT_EQ(r.ok(), !c.http_error);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.error, c.http_error ? "HTTP " + std::to_string(c.status) : "");
    }
    EXPECT_EQ(http->in_flight(), 0u);
}

// The ftp and gopher addresses use the port of the running server, so a closed port cannot be what
// makes them fail.
TEST_F(CurlHttpTest, AddressesOutsideTheWebFailAtTheNextPollWithoutConnecting) {
    const std::vector<std::string> urls = {
        "file:///etc/passwd",
        "ftp://127.0.0.1:" + std::to_string(server.port()) + "/text",
        "gopher://127.0.0.1:" + std::to_string(server.port()) + "/",
        "javascript:alert(1)",
        "",
    };
    std::vector<std::shared_ptr<HttpRequest>> requests;
    for (const auto& u : urls) requests.push_back(text(u));
    requests.push_back(image("file:///etc/passwd"));
    // A single poll must be enough, since a refused address has nothing to wait for.
    http->poll();
    for (const auto& r : requests) {
        SCOPED_TRACE(r->url);
        EXPECT_TRUE(r->done);
        EXPECT_TRUE(r->network_error);
        EXPECT_FALSE(r->error.empty());
        EXPECT_TRUE(r->body.empty());
    }
    EXPECT_EQ(server.requests(), 0);
}

TEST_F(CurlHttpTest, ConnectionProblemsAreNetworkErrors) {
    HttpLimits quick;
    // Far below the 10 seconds poll_until_done allows, so the held "/slow" ends by the client's
    // own timeout.
    quick.timeout_seconds = 0.3;
    // One case each for a closed port, a reply that does not come, a redirect that leaves the web
    // and a redirect that leads back to itself. The last two did receive a 302, yet must not be
    // reported as http_error.
    const std::vector<std::shared_ptr<HttpRequest>> requests = {
        text("http://127.0.0.1:" + std::to_string(closed_port()) + "/"),
        text(server.url("/slow"), quick),
        text(server.url("/to-file")),
        text(server.url("/loop")),
    };
    ASSERT_TRUE(poll_until_done(*http, requests));
    for (const auto& r : requests) {
        SCOPED_TRACE(r->url);
        EXPECT_TRUE(r->network_error);
        EXPECT_FALSE(r->http_error);
        EXPECT_FALSE(r->error.empty());
        EXPECT_TRUE(r->body.empty());
    }
}

// The limit is inclusive: 1000 bytes pass at 1000 and fail at 999. The two requests for the same
// path also show that limits belong to a request and not to the client.
TEST_F(CurlHttpTest, RepliesOverTheLimitFail) {
    struct Case {
        const char* path;
        std::size_t max_body_bytes;
        bool fits;
    };
    const std::vector<Case> cases = {
        {"/big-announced", 1000, false},
        {"/big-unannounced", 1000, false},
        {"/exactly-1000", 1000, true},
        {"/exactly-1000", 999, false},
    };
    std::vector<std::shared_ptr<HttpRequest>> requests;
    for (const Case& c : cases) {
        HttpLimits limits;
        limits.max_body_bytes = c.max_body_bytes;
        requests.push_back(text(server.url(c.path), limits));
    }
    ASSERT_TRUE(poll_until_done(*http, requests));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << cases[i].path << " limit " << cases[i].max_body_bytes);
        const HttpRequest& r = *requests[i];
        EXPECT_EQ(r.ok(), cases[i].fits) << r.error;
        EXPECT_EQ(r.network_error, !cases[i].fits);
        EXPECT_EQ(r.error, cases[i].fits ? "" : "reply too large");
        // A refused body is dropped entirely and not cut to the limit, so a caller cannot mistake
        // a part for the whole.
        EXPECT_EQ(r.body.size(), cases[i].fits ? 1000u : 0u);
    }
}

TEST_F(CurlHttpTest, PicturesAreDecodedOrRefused) {
    HttpLimits narrow;
    narrow.max_image_side = 2;
    const auto png = image(server.url("/png"));
    const auto garbage = image(server.url("/garbage"));
    const auto too_wide = image(server.url("/png"), narrow);
    const auto missing = image(server.url("/nowhere"));
    ASSERT_TRUE(poll_until_done(*http, {png, garbage, too_wide, missing}));

    ASSERT_TRUE(png->ok()) << png->error;
    EXPECT_EQ(png->image.width, 3);
    EXPECT_EQ(png->image.height, 2);
    ASSERT_EQ(png->image.rgba.size(), 24u);
    // Index 20 is (1 * 3 + 2) * 4, the start of the last pixel at x 2, y 1; a swapped axis or a
    // wrong row length would show here.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(png->image.rgba[20u + static_cast<std::size_t>(c)], test::pixel_value(2, 1, c));

    // The server answered 200 for both, but a picture that cannot be used is reported as
    // network_error, with a reason and no pixels.
    for (const auto& r : {garbage, too_wide}) {
        SCOPED_TRACE(r->url);
        EXPECT_TRUE(r->network_error);
        EXPECT_FALSE(r->error.empty());
        EXPECT_TRUE(r->image.rgba.empty());
    }
    EXPECT_TRUE(missing->http_error);
    EXPECT_EQ(missing->status, 404);
}

// The decode is held at its start until the test lets it go: every poll in
// between returns without it, so no frame waits on a picture, and the bomb is
// refused once it runs.
TEST_F(CurlHttpTest, PicturesAreDecodedOffTheFrame) {
    // Guards entered and released, which are shared between the thread running the decode and the
    // one polling.
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, released = false;
    // Replaces the fixture's client with one whose decoder reports its start, waits for release,
    // and then runs the real decode_image under the request's own limits.
    http.emplace(log, [&](const std::string& bytes, const HttpLimits& limits, Image& out, std::string& why) {
        {
            std::unique_lock lock(m);
            entered = true;
            cv.notify_all();
            cv.wait(lock, [&] { return released; });
        }
        return decode_image(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), limits.max_image_side,
                            limits.max_image_bytes, out, why);
    });
    // The body limit lets the compressed file through, and 4 MiB is ample for the one pixel the
    // header claims, so the refusal has to come from the decoder while it inflates the data.
    HttpLimits icon;
    icon.max_body_bytes = 2u << 20;
    icon.max_image_bytes = 4u << 20;
    const auto bomb = image(server.url("/bomb"), icon);
    const auto deadline = Clock::now() + 20s;
    auto decode_started = [&] {
        std::lock_guard lock(m);
        return entered;
    };
    // The transfer advances only through poll(), so waiting for the decode to start has to keep
    // polling.
    while (!decode_started() && Clock::now() < deadline) {
        http->poll();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(decode_started());
    // The release comes later on this same thread, so a poll that waited for the decode would hang
    // here.
    for (int frame = 0; frame < 100; ++frame) http->poll();
    EXPECT_FALSE(bomb->done) << "a request completes only once its decode has ended";
    EXPECT_EQ(http->in_flight(), 1u);
    {
        // Set under the mutex so that the change cannot fall between the decoder's check of
        // released and its going to sleep, which would lose the wake-up.
        std::lock_guard lock(m);
        released = true;
    }
    cv.notify_all();
    ASSERT_TRUE(poll_until_done(*http, {bomb}));
    EXPECT_TRUE(bomb->network_error);
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(bomb->error.rfind("picture too large: its data inflates past", 0), 0u) << bomb->error;
    EXPECT_TRUE(bomb->image.rgba.empty());
    EXPECT_EQ(log.count(LogLevel::Warning, "picture too large"), 1u);
    EXPECT_EQ(http->in_flight(), 0u);
}

TEST_F(CurlHttpTest, DestroyingTheClientCancelsWhatIsStillOpen) {
    const auto slow = text(server.url("/slow"));
    const auto refused = text("file:///etc/passwd");
    // Stops once the server has seen the request, or after about 100 ms, so that the client is
    // normally destroyed with a connection really open.
    for (int i = 0; i < 20 && server.requests() == 0; ++i) {
        http->poll();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(slow->done);
    // The test's shared pointers keep the requests alive past the client. Its destructor must mark
    // open ones done, or code waiting on done would wait forever.
    http.reset();
    EXPECT_TRUE(slow->done);
    EXPECT_TRUE(slow->network_error);
    EXPECT_EQ(slow->error, "cancelled");
    EXPECT_TRUE(refused->done);
}

class FakeHttpTest : public ::testing::Test {
protected:
    FakeHttp http;
    void SetUp() override {
        // The third field makes the request fail as a network error whatever the status says, as
        // "/down" shows with its 200.
        http.set_reply("https://a.test/text", {200, "hello", false});
        http.set_reply("https://a.test/gone", {404, "nope", false});
        http.set_reply("https://a.test/down", {200, "", true});
        http.set_reply("https://a.test/pic", {200, kPng, false});
        http.set_reply("https://a.test/junk", {200, "not a picture", false});
        http.set_reply("file:///etc/passwd", {200, "root:x:0:0", false});
    }
};

TEST_F(FakeHttpTest, AnswersFromTheTableAtTheNextPoll) {
    const auto ok = http.get_text("https://a.test/text");
    const auto gone = http.get_text("https://a.test/gone");
    const auto down = http.get_text("https://a.test/down");
    const auto unknown = http.get_text("https://a.test/unknown");
    const auto local = http.get_text("file:///etc/passwd");
    for (const auto& r : {ok, gone, down, unknown, local}) EXPECT_FALSE(r->done) << r->url;
    http.poll();
    for (const auto& r : {ok, gone, down, unknown, local}) EXPECT_TRUE(r->done) << r->url;

    EXPECT_TRUE(ok->ok());
    EXPECT_EQ(ok->body, "hello");
    EXPECT_TRUE(gone->http_error);
    EXPECT_EQ(gone->status, 404);
    EXPECT_TRUE(down->network_error);
    EXPECT_TRUE(unknown->network_error);
    EXPECT_TRUE(local->network_error) << "refused like the real client, even when in the table";
    // Every address is recorded in the order asked, including the unknown one and the refused one.
    EXPECT_EQ(http.asked(), (std::vector<std::string>{"https://a.test/text", "https://a.test/gone",
                                                     "https://a.test/down", "https://a.test/unknown",
                                                     "file:///etc/passwd"}));
}

TEST_F(FakeHttpTest, PicturesGoThroughTheRealDecoderAndLimits) {
    HttpLimits narrow;
    narrow.max_image_side = 2;
    HttpLimits tiny;
    // One byte less than the five of "hello".
    tiny.max_body_bytes = 4;
    const auto pic = http.get_image("https://a.test/pic");
    const auto junk = http.get_image("https://a.test/junk");
    const auto too_wide = http.get_image("https://a.test/pic", narrow);
    const auto too_big = http.get_text("https://a.test/text", tiny);
    http.poll();
    ASSERT_TRUE(pic->ok()) << pic->error;
    EXPECT_EQ(pic->image.width, 3);
    EXPECT_EQ(pic->image.rgba.size(), 24u);
    EXPECT_TRUE(junk->network_error);
    EXPECT_TRUE(too_wide->network_error);
    EXPECT_TRUE(too_big->network_error);
    EXPECT_EQ(too_big->error, "reply too large");
}

}  // namespace
}  // namespace engine
