/*
 * Runs HTTP GETs without holding up the caller and turns replies into text or pixels. A request
 * starts as a shared HttpRequest backed by a curl transfer, or goes on a refused list if it cannot
 * start. Each poll() first delivers ended decodes, then fails the refused requests, then lets curl
 * move its transfers on and sorts the ones that finished. Good picture replies leave curl for the
 * worker in DecodeQueue and come back in a later poll(), so the worker never touches a request's
 * fields. Only DecodeQueue is locked; the rest of the client's state has no lock and belongs to
 * one calling thread. The fake client answers from a table and shares the same completion helpers.
 */
#include "platform/services/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "platform/services/device.h"
#include "platform/services/log.h"

namespace engine {

namespace {

constexpr long kConnectTimeoutMs = 10'000;
constexpr long kMaxRedirects = 5;
// Shared by the real and the fake client, so both report an oversized reply with the same words.
constexpr const char* kTooLarge = "reply too large";

// Has to run before any other curl call here, so the CurlHttp constructor begins with it. With
// several clients the first call does the work, and a concurrent one waits until it has ended.
void init_curl_once() {
    // Never paired with curl_global_cleanup: other code in the process may
    // still use curl, and the process exiting releases everything anyway.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Turns a limit in seconds into whole milliseconds between 1 and one day: 20 gives 20000, 0 or a
// negative value gives 1, and infinity gives 86400000. NaN is swapped for the default first,
// because clamp would let it through and converting it to long is undefined.
long timeout_ms(double seconds) {
    if (std::isnan(seconds)) seconds = HttpLimits{}.timeout_seconds;
    // curl reads 0 as "no limit"; a request must always end.
    const double ms = std::clamp(seconds * 1000.0, 1.0, 86'400'000.0);
    return static_cast<long>(ms);
}

// Leaves status and too_large alone, so a caller that knows them sets them before calling this.
void complete_with_error(HttpRequest& request, std::string error) {
    request.network_error = true;
    request.error = std::move(error);
    request.done = true;
}

// Fits decode_image to the ImageDecoder signature. It is the queue's default decoder and is also
// called directly by finish_reply.
bool decode_with_limits(const std::string& body, const HttpLimits& limits, Image& out, std::string& why) {
    return decode_image(reinterpret_cast<const std::uint8_t*>(body.data()), body.size(), limits.max_image_side,
                        limits.max_image_bytes, out, why);
}

// One worker thread for every picture of a client: a decode can take its
// budget's worth of time and memory, and none of it is spent in a frame.
// Started by the first picture; results wait in `finished` for poll().
class DecodeQueue {
public:
    // Carries all a decode needs, with its own copy of the limits. The worker writes only ok,
    // image and why; collect_decodes copies the outcome into the request on the polling thread,
    // which is why HttpRequest needs no lock.
    struct Job {
        std::shared_ptr<HttpRequest> request;
        HttpLimits limits;
        std::string body;
        bool ok = false;
        Image image;
        std::string why;
    };

    // An empty function would throw when called, so it is replaced here and run() can call
    // decoder_ without a check.
    explicit DecodeQueue(ImageDecoder decoder) : decoder_(std::move(decoder)) {
        if (!decoder_) decoder_ = decode_with_limits;
    }
    DecodeQueue(const DecodeQueue&) = delete;
    DecodeQueue& operator=(const DecodeQueue&) = delete;
    // A std::thread destroyed while still joinable terminates the program, so the worker is joined
    // first.
    ~DecodeQueue() { stop(); }

    // Waits for the decode under way, if any (each is bounded by its budget),
    // and hands back every job not taken yet, decoded or not.
    std::vector<Job> stop() {
        {
            // Set under the mutex so that the worker cannot miss it between testing its wait
            // condition and falling asleep.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        // Joined without holding the mutex: the worker needs it to file its last result and to see
        // stopping_.
        if (worker_.joinable()) worker_.join();
        std::lock_guard lock(mutex_);
        std::vector<Job> out = std::move(finished_);
        finished_.clear();
        // Jobs never started follow the finished ones, with ok still false and why empty.
        // stopping_ stays set, so the queue does not decode again after this.
        for (Job& job : waiting_) out.push_back(std::move(job));
        waiting_.clear();
        open_ = 0;
        return out;
    }

    void push(Job job) {
        {
            std::lock_guard lock(mutex_);
            waiting_.push_back(std::move(job));
            ++open_;
            // The new thread blocks on the mutex until this scope ends, so it finds the job
            // already queued.
            if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
        }
        wake_.notify_one();
    }

    // Decodes that have ended since the last call.
    std::vector<Job> take_finished() {
        std::lock_guard lock(mutex_);
        std::vector<Job> out = std::move(finished_);
        finished_.clear();
        open_ -= out.size();
        return out;
    }

    // Jobs handed over and not yet taken back, finished or not.
    std::size_t open() const {
        // A counter is needed because the job being decoded is in neither waiting_ nor finished_.
        // With two waiting, one in the decoder and one finished, this gives 4.
        std::lock_guard lock(mutex_);
        return open_;
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            // Stopping wins over waiting work; stop() collects whatever is left in the queue.
            if (stopping_) return;
            Job job = std::move(waiting_.front());
            waiting_.pop_front();
            // The decode runs unlocked, so push(), take_finished() and open() never wait for a
            // picture.
            lock.unlock();
            try {
                job.ok = decoder_(job.body, job.limits, job.image, job.why);
            } catch (const std::exception& e) {
                // An exception leaving the thread function would end the program. A
                // std::bad_alloc, for one, becomes a failed picture instead.
                job.ok = false;
                job.why = std::string("bad picture: ") + e.what();
            }
            // Frees the downloaded bytes now rather than keeping them beside the pixels until the
            // next poll().
            job.body.clear();
            job.body.shrink_to_fit();
            lock.lock();
            finished_.push_back(std::move(job));
        }
    }

    ImageDecoder decoder_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> waiting_;
    std::vector<Job> finished_;
    std::size_t open_ = 0;
    bool stopping_ = false;
    std::thread worker_;
};

// Completes a request whose reply arrived whole. The status is tested before the kind, so a 404 to
// a picture request keeps the server's page in body and is not decoded. The picture branch decodes
// on the calling thread; it serves FakeHttp, as CurlHttp sends good pictures to its queue.
void finish_reply(HttpRequest& request, const HttpLimits& limits, long status, std::string body) {
    request.status = status;
    if (status >= 400) {
        request.http_error = true;
        request.error = fmt::format("HTTP {}", status);
        request.body = std::move(body);
    } else if (request.kind == HttpRequest::Kind::Image) {
        std::string why;
        if (!decode_with_limits(body, limits, request.image, why)) {
            request.network_error = true;
            request.error = std::move(why);
        }
    } else {
        request.body = std::move(body);
    }
    request.done = true;
}

}  // namespace

struct CurlHttp::Impl {
    // Curl holds raw pointers to this object and to its error buffer, so it must stay at one
    // address and outlive its easy handle. The two flags record why on_body stopped a transfer,
    // which curl itself reports only as a write error.
    struct Transfer {
        std::shared_ptr<HttpRequest> request;
        HttpLimits limits;
        CURL* easy = nullptr;
        std::string body;
        bool too_large = false;
        bool out_of_memory = false;
        char error[CURL_ERROR_SIZE] = {};
    };

    Impl(Log& l, ImageDecoder decoder) : log(l), decodes(std::move(decoder)) {}

    Log& log;
    // Destroyed with Impl, which joins the worker, so destroying a client can wait for the decode
    // under way.
    DecodeQueue decodes;
    // Null if curl could not start; start() then refuses and poll() skips the transfers.
    CURLM* multi = nullptr;
    // Keyed by easy handle because that is how curl names a finished transfer.
    std::map<CURL*, std::unique_ptr<Transfer>> transfers;
    // Requests refused before reaching curl; they fail at the next poll so
    // callers always see a request complete in a later frame.
    std::vector<std::pair<std::shared_ptr<HttpRequest>, std::string>> refused;

    // Curl calls this for each block received. Returning anything but the block's size aborts the
    // transfer, so 0 means stop.
    static size_t on_body(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const size_t n = size * count;
        const size_t max = t->limits.max_body_bytes;
        curl_off_t announced = -1;
        if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
            announced > 0 && static_cast<unsigned long long>(announced) > max) {
            t->too_large = true;
            return 0;
        }
        // The body never exceeds max, so the subtraction cannot wrap, while adding n to the size
        // might. With max 100 and 90 bytes held, 10 more fit and 11 are refused.
        if (n > max - t->body.size()) {
            t->too_large = true;
            return 0;
        }
        // An exception must not unwind through curl's C code, so it is turned into a flag and an
        // abort.
        try {
            t->body.append(data, n);
        } catch (const std::bad_alloc&) {
            t->out_of_memory = true;
            return 0;
        }
        return n;
    }

    // Always returns a request that is not done yet, even when it cannot start; the failure waits
    // in refused. Until the transfer is in the map, the easy handle has no owner that frees it, so
    // the failure path after curl_easy_init cleans it up by hand.
    std::shared_ptr<HttpRequest> start(HttpRequest::Kind kind, std::string_view url, const HttpLimits& limits) {
        auto request = std::make_shared<HttpRequest>();
        request->kind = kind;
        request->url = std::string(url);
        if (!is_web_url(url)) {
            refused.emplace_back(request, "refused: not an http(s) address");
            return request;
        }
        if (multi == nullptr) {
            refused.emplace_back(request, "HTTP is not available");
            return request;
        }
        auto t = std::make_unique<Transfer>();
        t->request = request;
        t->limits = limits;
        t->easy = curl_easy_init();
        if (t->easy == nullptr) {
            refused.emplace_back(request, "could not start the request");
            return request;
        }
        CURL* e = t->easy;
        const long total_ms = timeout_ms(limits.timeout_seconds);
        // Curl's limit is signed, so a huge size_t is capped first or it would turn negative.
        const auto max_size = static_cast<curl_off_t>(
            std::min<unsigned long long>(limits.max_body_bytes, static_cast<unsigned long long>(INT64_MAX)));
        // Uses the request's own string because a string_view need not end in a zero byte. The
        // first option that fails skips the others and the request is refused, so no transfer runs
        // with a limit missing.
        bool ok = curl_easy_setopt(e, CURLOPT_URL, request->url.c_str()) == CURLE_OK;
        // Only the web: a redirect must not lead to file://, ftp:// or the like either.
        ok = ok && curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
        ok = ok && curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
        ok = ok && curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
        ok = ok && curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK;
        // The game owns the signal handlers; curl must not install its own.
        ok = ok && curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
        // Connecting may not outlast the whole request: a 3 second limit gives 3000 ms here, the
        // default 20 seconds gives 10000.
        ok = ok && curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::min(kConnectTimeoutMs, total_ms)) == CURLE_OK;
        ok = ok && curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, total_ms) == CURLE_OK;
        // Lets curl refuse an announced oversized body before any of it arrives;
        // on_body still counts, for replies that announce nothing.
        ok = ok && curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, max_size) == CURLE_OK;
        ok = ok && curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::on_body) == CURLE_OK;
        // Moving the unique_ptr into the map later does not move the Transfer, so this pointer
        // stays valid.
        ok = ok && curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get()) == CURLE_OK;
        ok = ok && curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error) == CURLE_OK;
        ok = ok && curl_easy_setopt(e, CURLOPT_USERAGENT, "schoolhero") == CURLE_OK;
        if (!ok || curl_multi_add_handle(multi, e) != CURLM_OK) {
            curl_easy_cleanup(e);
            refused.emplace_back(request, "could not start the request");
            return request;
        }
        transfers.emplace(e, std::move(t));
        return request;
    }

    // Runs while the easy handle is still alive, since it asks curl for the status. The flags are
    // tested before result, or an oversized body would be reported as a plain write error.
    void finish(Transfer& t, CURLcode result) {
        HttpRequest& request = *t.request;
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        request.status = status;
        if (t.too_large || result == CURLE_FILESIZE_EXCEEDED) {
            request.too_large = true;
            complete_with_error(request, kTooLarge);
        } else if (t.out_of_memory) {
            complete_with_error(request, "out of memory");
        } else if (result != CURLE_OK) {
            // Curl does not fill the buffer for every failure; the general text for the code
            // stands in when it is empty.
            complete_with_error(request, t.error[0] != '\0' ? t.error : curl_easy_strerror(result));
        } else if (request.kind == HttpRequest::Kind::Image && status < 400) {
            DecodeQueue::Job job;
            job.request = t.request;
            job.limits = t.limits;
            job.body = std::move(t.body);
            decodes.push(std::move(job));
            return;   // completes when its decode has ended
        } else {
            finish_reply(request, t.limits, status, std::move(t.body));
        }
        if (!request.ok()) log.warning(fmt::format("http: GET {} failed: {}", request.url, request.error));
    }

    void collect_decodes() {
        for (DecodeQueue::Job& job : decodes.take_finished()) {
            HttpRequest& request = *job.request;
            if (job.ok) {
                request.image = std::move(job.image);
            } else {
                request.network_error = true;
                request.error = std::move(job.why);
                log.warning(fmt::format("http: GET {} failed: {}", request.url, request.error));
            }
            request.done = true;
        }
    }

    // The handle has to leave the multi handle before it is freed. The caller erases the map entry
    // afterwards.
    void remove(CURL* easy) {
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
    }
};

CurlHttp::CurlHttp(Log& log, ImageDecoder decoder) : impl_(std::make_unique<Impl>(log, std::move(decoder))) {
    init_curl_once();
    impl_->multi = curl_multi_init();
    if (impl_->multi == nullptr) log.error("http: curl could not start; every request will fail");
}

CurlHttp::~CurlHttp() {
    // Callers may still hold these requests, so they are marked done and failed instead of staying
    // pending. The easy handles go before curl_multi_cleanup below.
    for (auto& [easy, t] : impl_->transfers) {
        impl_->remove(easy);
        complete_with_error(*t->request, "cancelled");
    }
    for (auto& [request, error] : impl_->refused) complete_with_error(*request, std::move(error));
    if (impl_->multi != nullptr) curl_multi_cleanup(impl_->multi);
}

std::shared_ptr<HttpRequest> CurlHttp::get_text(std::string_view url, HttpLimits limits) {
    return impl_->start(HttpRequest::Kind::Text, url, limits);
}

std::shared_ptr<HttpRequest> CurlHttp::get_image(std::string_view url, HttpLimits limits) {
    return impl_->start(HttpRequest::Kind::Image, url, limits);
}

void CurlHttp::poll() {
    // Comes before the transfers are handled, so a picture whose download ends in this call
    // completes in a later one at the earliest.
    impl_->collect_decodes();
    auto refused = std::move(impl_->refused);
    impl_->refused.clear();
    for (auto& [request, error] : refused) {
        impl_->log.warning(fmt::format("http: GET {} failed: {}", request->url, error));
        complete_with_error(*request, std::move(error));
    }
    // Tested only after the two steps above, which have work to do even when curl has none.
    if (impl_->multi == nullptr || impl_->transfers.empty()) return;

    int running = 0;
    // Does what can be done at once and returns without waiting, so downloads advance only as
    // often as poll() is called.
    curl_multi_perform(impl_->multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(impl_->multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        // The message dies with the handle: copy what is needed first.
        CURL* easy = msg->easy_handle;
        const CURLcode result = msg->data.result;
        const auto it = impl_->transfers.find(easy);
        if (it == impl_->transfers.end()) continue;
        // The order matters: finish() reads the handle and the Transfer, remove() frees the
        // handle, and only then may the Transfer that curl pointed into be destroyed.
        impl_->finish(*it->second, result);
        impl_->remove(easy);
        impl_->transfers.erase(it);
    }
}

// Between polls a request is in just one of these places. A downloaded picture moves from
// transfers to decodes, so the sum does not dip while it is decoded.
std::size_t CurlHttp::in_flight() const {
    return impl_->transfers.size() + impl_->refused.size() + impl_->decodes.open();
}

std::shared_ptr<HttpRequest> FakeHttp::get_text(std::string_view url, HttpLimits limits) {
    // Recorded before any check, so addresses that poll() later refuses are listed too.
    asked_.emplace_back(url);
    auto request = std::make_shared<HttpRequest>();
    request->kind = HttpRequest::Kind::Text;
    request->url = std::string(url);
    pending_.emplace_back(request, limits);
    return request;
}

std::shared_ptr<HttpRequest> FakeHttp::get_image(std::string_view url, HttpLimits limits) {
    asked_.emplace_back(url);
    auto request = std::make_shared<HttpRequest>();
    request->kind = HttpRequest::Kind::Image;
    request->url = std::string(url);
    pending_.emplace_back(request, limits);
    return request;
}

void FakeHttp::poll() {
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& [request, limits] : pending) {
        // Same refusal as the real client, so code tested against the fake
        // cannot come to rely on fetching other schemes.
        if (!is_web_url(request->url)) {
            complete_with_error(*request, "refused: not an http(s) address");
            continue;
        }
        // The whole address must match, query included.
        const auto it = replies_.find(request->url);
        if (it == replies_.end()) {
            complete_with_error(*request, "no reply for " + request->url);
            continue;
        }
        const Reply& reply = it->second;
        if (reply.network_error) {
            complete_with_error(*request, "network error");
            continue;
        }
        if (reply.body.size() > limits.max_body_bytes) {
            request->status = reply.status;
            request->too_large = true;
            complete_with_error(*request, kTooLarge);
            continue;
        }
        // The body is copied, so one table entry can answer any number of requests. Pictures are
        // decoded right here and complete in this same poll().
        finish_reply(*request, limits, reply.status, reply.body);
    }
}

}  // namespace engine
