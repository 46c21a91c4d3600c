// libFuzzer target over the headless runner's script reader and its checks of
// the built-in commands: any text at all is read or refused without fault,
// every command read keeps its words when they are written back quoted, and a
// command the checks pass converts to the runner's amounts without overflow.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/runner/script.h"

namespace {

[[noreturn]] void broke(const char* why, int line) {
    std::fprintf(stderr, "script reader: %s (line %d)\n", why, line);
    __builtin_trap();
}

std::string quoted(const std::string& word) {
    std::string out = "\"";
    for (char ch : word) {
        if (ch == '"' || ch == '\\') out += '\\';
        out += ch;
    }
    return out + '"';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const runner::ParsedScript script = runner::parse_script(text);
    int last_line = 0;
    for (const runner::Command& c : script.commands) {
        if (c.line <= last_line) broke("line numbers do not rise", c.line);
        last_line = c.line;
        if (c.name.empty()) broke("a command without a name", c.line);

        std::string again = quoted(c.name);
        for (const std::string& a : c.args) again += " " + quoted(a);
        const runner::ParsedScript back = runner::parse_script(again);
        if (!back.errors.empty() || back.commands.size() != 1 || back.commands[0].name != c.name ||
            back.commands[0].args != c.args) {
            broke("a command read back quoted is not the same", c.line);
        }

        std::string error;
        if (!runner::check_builtin(c, error)) {
            if (error.empty()) broke("a refusal without a reason", c.line);
            continue;
        }
        // What the runner does with the amounts of a command that passed: the
        // argument it converts to frames, and only that one (a button or key
        // may well be named by digits).
        std::size_t seconds_at = SIZE_MAX;
        if (c.name == "wait") seconds_at = 0;
        if (c.name == "hold" || c.name == "keyhold" || c.name == "walkto") seconds_at = 1;
        if (c.name == "stick") seconds_at = 2;
        double d = 0;
        if (seconds_at < c.args.size() && runner::parse_number(c.args[seconds_at], d)) {
            const double frames = d / (1.0 / 60.0);
            if (!(frames >= 0 && frames <= static_cast<double>(runner::max_frames) + 1)) {
                broke("seconds outside a day", c.line);
            }
        }
        std::size_t frames_at = SIZE_MAX;
        if (c.name == "frames") frames_at = 0;
        if (c.name == "press" || c.name == "key") frames_at = 1;
        std::uint64_t n = 0;
        if (frames_at < c.args.size() && (!runner::parse_count(c.args[frames_at], n) || n > runner::max_frames)) {
            broke("frames outside a day", c.line);
        }
    }
    for (const std::string& e : script.errors) {
        if (e.rfind("line ", 0) != 0) broke("an error that names no line", 0);
    }
    return 0;
}
