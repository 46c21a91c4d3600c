#pragma once
// A small HTTP server on 127.0.0.1 (a free port picked by the system) that
// answers GET requests from a table of paths. One thread accepts, one thread
// serves each connection; every reply closes its connection.
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test {

class LocalServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        double delay_seconds = 0;   // before answering
        bool held = false;          // answers only after release()
    };

    LocalServer();
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    void set(const std::string& path, Reply reply);
    // Lets every held request of this path be answered.
    void release(const std::string& path);
    std::string url(const std::string& path) const;
    // Requests that reached the server for this path.
    int hits(const std::string& path) const;

private:
    void accept_loop();
    void serve(int fd);

    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::map<std::string, Reply> replies_;
    std::map<std::string, int> hits_;
    std::thread acceptor_;
    std::vector<std::thread> workers_;
};

}  // namespace test
