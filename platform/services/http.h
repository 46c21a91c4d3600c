#pragma once
// Non-blocking HTTP GET of text and of pictures. Requests complete on the
// main thread, inside poll(), never in the frame they were made.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class Log;

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;   // width * height * 4 bytes, rows top to bottom
};

struct HttpLimits {
    std::size_t max_body_bytes = 4u << 20;   // bigger replies fail
    int max_image_side = 2048;                // pictures wider or taller fail
    double timeout_seconds = 20;
    // Decoded size (width x height x 4) a picture may take; over it fails
    // before anything is inflated.
    std::size_t max_image_bytes = std::size_t{16} << 20;
};

// One request's shared state. Poll done(); then read the result.
struct HttpRequest {
    enum class Kind { Text, Image };
    Kind kind = Kind::Text;
    std::string url;
    bool done = false;
    bool network_error = false;   // could not connect, timed out, refused, too big, bad picture
    bool http_error = false;      // the server answered with status >= 400
    bool too_large = false;       // a network error: the reply was over max_body_bytes
    long status = 0;
    std::string error;            // human-readable, empty on success
    std::string body;             // text replies
    Image image;                  // picture replies, decoded to RGBA
    bool ok() const { return done && !network_error && !http_error; }
};

class Http {
public:
    virtual ~Http() = default;
    virtual std::shared_ptr<HttpRequest> get_text(std::string_view url, HttpLimits limits = {}) = 0;
    virtual std::shared_ptr<HttpRequest> get_image(std::string_view url, HttpLimits limits = {}) = 0;
    // Called once per frame by the engine: moves transfers on, completes finished ones.
    virtual void poll() = 0;
};

// Decodes a PNG/JPEG/... held in memory. Checks the size from the header
// against max_side and max_bytes (width x height x 4) before decoding, and a
// PNG's compressed data against the size its header gives, so a small file
// can never inflate to more; returns false (with a reason) for anything it
// refuses. Safe to call from any thread.
bool decode_image(const std::uint8_t* data, std::size_t size, int max_side, std::size_t max_bytes, Image& out,
                  std::string& why);

// How a picture reply becomes pixels; decode_image with the request's limits
// unless a test gives another (one that waits, say). Runs off the main thread.
using ImageDecoder = std::function<bool(const std::string& bytes, const HttpLimits& limits, Image& out, std::string& why)>;

// libcurl's multi interface, polled without waiting. Only http and https.
// Pictures are decoded on a thread of their own: poll() never waits for one,
// and a request completes in the first poll after its decode has ended.
class CurlHttp final : public Http {
public:
    explicit CurlHttp(Log& log, ImageDecoder decoder = {});
    ~CurlHttp() override;
    CurlHttp(const CurlHttp&) = delete;
    CurlHttp& operator=(const CurlHttp&) = delete;

    std::shared_ptr<HttpRequest> get_text(std::string_view url, HttpLimits limits = {}) override;
    std::shared_ptr<HttpRequest> get_image(std::string_view url, HttpLimits limits = {}) override;
    void poll() override;
    // Requests asked for and not completed yet (pictures being decoded too).
    std::size_t in_flight() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Test double: answers from a table, completing each request at the next poll.
// Unknown addresses fail as network errors. Records every address asked for.
class FakeHttp final : public Http {
public:
    struct Reply {
        long status = 200;
        std::string body;
        bool network_error = false;
    };
    void set_reply(std::string url, Reply reply) { replies_[std::move(url)] = std::move(reply); }
    std::shared_ptr<HttpRequest> get_text(std::string_view url, HttpLimits limits = {}) override;
    std::shared_ptr<HttpRequest> get_image(std::string_view url, HttpLimits limits = {}) override;
    void poll() override;
    const std::vector<std::string>& asked() const { return asked_; }

private:
    std::map<std::string, Reply, std::less<>> replies_;
    std::vector<std::pair<std::shared_ptr<HttpRequest>, HttpLimits>> pending_;
    std::vector<std::string> asked_;
};

}  // namespace engine
