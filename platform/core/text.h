#pragma once
// cat("c_point (", 3, ")") == "c_point (3)": strings built by appending, which
// is also what keeps GCC 12's release build free of false overlap warnings
// that chains of operator+ give.
#include <concepts>
#include <string>
#include <string_view>

namespace engine {

namespace detail {
inline void append_part(std::string& s, std::string_view part) { s.append(part); }
inline void append_part(std::string& s, const char* part) { s.append(part); }
inline void append_part(std::string& s, const std::string& part) { s.append(part); }
template <std::integral T>
void append_part(std::string& s, T n) {
    s.append(std::to_string(n));
}
}  // namespace detail

template <class... Parts>
std::string cat(const Parts&... parts) {
    std::string s;
    (detail::append_part(s, parts), ...);
    return s;
}

}  // namespace engine
