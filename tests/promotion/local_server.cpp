/*
 * Answers HTTP requests over real loopback sockets with replies that a test has stored. The
 * constructor opens the port and starts the accepting thread, which gives each connection its own
 * thread running serve(). That reads one request, counts it, waits while its path is held, then
 * writes the stored reply. Replies and hit counts are shared with the test's thread under mutex_.
 * Sockets are polled in 20 ms slices so that stopping_ is noticed.
 */
#include "local_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace test {

namespace {

const char* reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

void send_all(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error return instead of a SIGPIPE, which would end the test process.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;   // the client went away: nothing to answer
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

LocalServer::LocalServer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listen_fd_ < 0) throw std::runtime_error("socket");
    const int yes = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 64) != 0)
        throw std::runtime_error("bind/listen");
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, because the thread reads listen_fd_ as soon as it runs.
    acceptor_ = std::thread([this] { accept_loop(); });
}

LocalServer::~LocalServer() {
    stopping_ = true;
    released_.notify_all();
    // The acceptor has to end first: it appends to workers_, and the loop below must not walk a
    // vector that is still growing.
    acceptor_.join();
    for (std::thread& w : workers_) w.join();
    ::close(listen_fd_);
}

void LocalServer::set(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
}

void LocalServer::release(const std::string& path) {
    {
        std::lock_guard lock(mutex_);
        // A path that was never set gains a default entry here, so it then answers 200 with an
        // empty body rather than 404.
        replies_[path].held = false;
    }
    released_.notify_all();
}

std::string LocalServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int LocalServer::hits(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = hits_.find(path);
    return it == hits_.end() ? 0 : it->second;
}

void LocalServer::accept_loop() {
    while (!stopping_) {
        pollfd p{listen_fd_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const int fd = ::accept(listen_fd_, nullptr, nullptr);
        if (fd < 0) continue;
        // Only the acceptor touches workers_ until the destructor joins it.
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

void LocalServer::serve(int fd) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd p{fd, POLLIN, 0};
        if (stopping_ || ::poll(&p, 1, 20) < 0) break;
        if ((p.revents & POLLIN) == 0) continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    // "GET /path HTTP/1.1"
    const std::size_t first = request.find(' ');
    const std::size_t second = request.find(' ', first + 1);
    // For "GET /apps HTTP/1.1" the spaces are at 3 and 9, so the path is the 5 characters from 4:
    // "/apps". A request without two spaces counts under the empty path.
    const std::string path =
        first == std::string::npos || second == std::string::npos ? "" : request.substr(first + 1, second - first - 1);

    Reply reply{404, "no such path", 0, false};
    {
        std::unique_lock lock(mutex_);
        // Counted before the wait, so hits() shows a held request while it is still unanswered.
        ++hits_[path];
        released_.wait(lock, [&] { return stopping_ || replies_.count(path) == 0 || !replies_[path].held; });
        if (const auto it = replies_.find(path); it != replies_.end()) reply = it->second;
    }
    if (reply.delay_seconds > 0 && !stopping_)
        std::this_thread::sleep_for(std::chrono::duration<double>(reply.delay_seconds));
    if (!stopping_) {
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
        head.append("Content-Length: " + std::to_string(reply.body.size()) + "\r\n");
        head.append("Connection: close\r\n\r\n");
        send_all(fd, head);
        send_all(fd, reply.body);
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

}  // namespace test
