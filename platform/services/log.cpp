/*
 * Turns log entries into single lines of text and delivers them to standard error or keeps them in
 * memory. Text given to the error, warning and message calls goes through printable before it
 * reaches a write override; a direct write call skips that step, and both writers take the text as
 * it comes. printable relies on utf8_length to tell which non-ASCII bytes may stay.
 */
#include "platform/services/log.h"

#include <cstdio>
#include <string>

namespace engine {

std::string_view to_string(LogLevel level) {
    switch (level) {
    case LogLevel::Error: return "error";
    case LogLevel::Warning: return "warning";
    case LogLevel::Message: return "message";
    }
    return "message";
}

namespace {

// The length of the valid UTF-8 sequence at s[i] (no overlong forms, no
// surrogates, nothing past U+10FFFF), or 0.
std::size_t utf8_length(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    // Checks the bound before reading, so a sequence cut off by the end of the text gives 0; b has
    // no check of its own and is used past the first byte only after cont.
    const auto cont = [&](std::size_t k) { return i + k < s.size() && (b(k) & 0xc0) == 0x80; };
    const unsigned char c = b(0);
    if (c >= 0xc2 && c <= 0xdf) return cont(1) ? 2 : 0;
    if (c >= 0xe0 && c <= 0xef) {
        if (!cont(1) || !cont(2)) return 0;
        if (c == 0xe0 && b(1) < 0xa0) return 0;   // overlong
        if (c == 0xed && b(1) >= 0xa0) return 0;  // a surrogate
        return 3;
    }
    if (c >= 0xf0 && c <= 0xf4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (c == 0xf0 && b(1) < 0x90) return 0;   // overlong
        if (c == 0xf4 && b(1) >= 0x90) return 0;  // past U+10FFFF
        return 4;
    }
    return 0;
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    static constexpr char hex[] = "0123456789abcdef";
    auto escape = [&](unsigned char c) {
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t') || c == 0x7f) {
                escape(c);
            } else {
                out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        const std::size_t n = utf8_length(text, i);
        // C1 controls (U+0080..U+009F) are as unprintable as C0 ones.
        if (n == 0 || (n == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0)) {
            // Only one byte is consumed, so the scan resumes at the very next one: c2 85 becomes
            // \xc2, then 85, which cannot start a sequence, becomes \x85.
            escape(c);
            ++i;
            continue;
        }
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

void StderrLog::write(LogLevel level, std::string_view text) {
    // One fwrite per entry so lines from other threads never interleave mid-line.
    std::string line;
    // The longest level name, "warning", needs 7 + 4 = 11 extra characters.
    line.reserve(text.size() + 12);
    line += '[';
    line += to_string(level);
    line += "] ";
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void RecordingLog::write(LogLevel level, std::string_view text) {
    entries_.push_back({level, std::string(text)});
    // The other log is not owned and must outlive its use here.
    if (forward_ != nullptr) forward_->write(level, text);
}

std::size_t RecordingLog::count(LogLevel level, std::string_view contains) const {
    std::size_t n = 0;
    for (const Entry& e : entries_) {
        // An empty search text is found at position 0, so the default counts every entry of the
        // level.
        if (e.level == level && e.text.find(contains) != std::string::npos) ++n;
    }
    return n;
}

}  // namespace engine
