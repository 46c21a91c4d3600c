#include "platform/services/device.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "platform/services/log.h"

extern char** environ;

namespace engine {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool is_digits(std::string_view s) {
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

bool is_web_url(std::string_view url) {
    for (char c : url) {
        const auto u = static_cast<unsigned char>(c);
        // Spaces and control characters could split the address into several
        // arguments or lines for whatever handles it; a backslash is read as a
        // slash by some handlers, which changes what the host is.
        if (u <= 0x20 || u == 0x7f || c == '\\') return false;
    }
    const std::size_t sep = url.find("://");
    if (sep == std::string_view::npos) return false;
    const std::string_view scheme = url.substr(0, sep);
    if (!iequals(scheme, "http") && !iequals(scheme, "https")) return false;

    std::string_view authority = url.substr(sep + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority = authority.substr(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos || close < 2) return false;
        host = authority.substr(0, close + 1);
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port = rest.substr(1);
        }
    } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    return !host.empty() && is_digits(port);
}

std::string url_encode_query_value(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 0x0f];
        }
    }
    return out;
}

DesktopDevice::DesktopDevice(std::string package_id, Log& log, std::function<void()> on_quit)
    : package_id_(std::move(package_id)), log_(log), on_quit_(std::move(on_quit)) {}

void DesktopDevice::buzz() { log_.message("vibrate"); }

bool DesktopDevice::network_reachable() const {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool reachable = false;
    for (const ifaddrs* it = list; it != nullptr && !reachable; it = it->ifa_next) {
        if (it->ifa_addr == nullptr) continue;
        const int family = it->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        if ((it->ifa_flags & IFF_UP) == 0 || (it->ifa_flags & IFF_LOOPBACK) != 0) continue;
        reachable = true;
    }
    freeifaddrs(list);
    return reachable;
}

bool DesktopDevice::open_url(std::string_view url) {
    if (!is_web_url(url)) {
        log_.warning(fmt::format("device: refused to open '{}': not an http(s) address", url));
        return false;
    }

    // Everything the children use is built before fork(): between fork() and
    // exec a child of a threaded process must not allocate.
    std::string address(url);
    char program[] = "xdg-open";
    char* argv[] = {program, address.data(), nullptr};

    // Double fork: the short-lived middle child spawns xdg-open and exits at
    // once, so waiting for it here costs nothing, and xdg-open (which may run
    // as long as the browser does) is adopted and reaped by init. No zombies,
    // no SIGCHLD handler, nothing to poll later. The middle child's exit code
    // carries posix_spawnp's result back, so a missing xdg-open is reported.
    const pid_t middle = fork();
    if (middle < 0) {
        log_.warning(fmt::format("device: cannot open '{}': {}", address, std::strerror(errno)));
        return false;
    }
    if (middle == 0) {
        pid_t handler = 0;
        const int rc = posix_spawnp(&handler, program, nullptr, nullptr, argv, environ);
        _exit(rc & 0xff);
    }
    int status = 0;
    pid_t waited = 0;
    do {
        waited = waitpid(middle, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // Someone else's SIGCHLD handler may have reaped it first: the spawn's
    // outcome is then unknown, and the address was valid, so report it as opened.
    if (waited < 0) return true;
    const int rc = WIFEXITED(status) ? WEXITSTATUS(status) : EINVAL;
    if (rc == 0) return true;
    if (rc == ENOENT) {
        log_.warning(fmt::format("device: cannot open '{}': xdg-open is not installed", address));
    } else {
        log_.warning(fmt::format("device: cannot open '{}': starting xdg-open failed ({})", address,
                                 std::strerror(rc)));
    }
    return false;
}

void DesktopDevice::quit() {
    if (on_quit_) on_quit_();
}

bool RecordingDevice::open_url(std::string_view url) {
    if (!is_web_url(url)) return false;
    opened_urls.emplace_back(url);
    return true;
}

}  // namespace engine
