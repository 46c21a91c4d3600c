/*
 * Turns the text of a script into commands and checks the arguments of the built-in ones.
 * parse_script() goes line by line: it cuts off comments, splits the rest into words, and notes a
 * malformed line with its number while reading on. check_builtin() is a separate step that needs
 * no engine: it finds the command in a table, tests the number of arguments, then their values.
 * The number parsers take a whole word or refuse it.
 */
#include "app/runner/script.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <map>

namespace runner {

namespace {

// Returns a view of the same characters, so the text must outlive it. The casts matter because
// isspace is undefined for negative char values.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Words separated by blanks; "quoted words" keep their blanks. False on an open quote.
bool split_words(std::string_view s, std::vector<std::string>& out) {
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        // Only blanks were left, so there is no further word to add.
        if (i >= s.size()) break;
        std::string word;
        if (s[i] == '"') {
            ++i;
            while (i < s.size() && s[i] != '"') {
                // A backslash escapes only a quote or another backslash; before anything else it
                // stays in the word, so "a\b" keeps all three characters.
                if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\\')) ++i;
                word += s[i++];
            }
            // Words read before the open quote are already in `out`, so the caller must drop them.
            if (i >= s.size()) return false;
            ++i;
        } else {
            while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) word += s[i++];
        }
        // A pair of quotes with nothing between them still counts as a word, an empty one.
        out.push_back(std::move(word));
    }
    return true;
}

struct Shape {
    // Both limits are inclusive and do not count the command's name.
    std::size_t min_args, max_args;
    const char* usage;
};

// The built-in commands and how many arguments each takes.
const std::map<std::string, Shape, std::less<>>& builtins() {
    // Built on the first call and kept, so references into it stay valid. A command added here
    // also needs its branch in Runner::execute(), or it passes the check and then stops the run as
    // unknown.
    static const std::map<std::string, Shape, std::less<>> table{
        {"seed", {1, 1, "seed N"}},
        {"set", {2, 2, "set KEY INTEGER"}},
        {"load", {1, 1, "load SCENE_NAME_OR_INDEX"}},
        {"press", {1, 2, "press BUTTON [FRAMES]"}},
        {"hold", {2, 2, "hold BUTTON SECONDS"}},
        {"release", {1, 1, "release BUTTON"}},
        {"key", {1, 2, "key KEY [FRAMES]"}},
        {"keyhold", {2, 2, "keyhold KEY SECONDS"}},
        {"keyrelease", {1, 1, "keyrelease KEY"}},
        {"stick", {2, 3, "stick X Y [SECONDS]"}},
        {"look", {2, 2, "look DX DY"}},
        {"axis", {2, 2, "axis NAME VALUE"}},
        {"wait", {1, 1, "wait SECONDS"}},
        {"frames", {1, 1, "frames N"}},
        {"network", {1, 1, "network on|off"}},
        {"focus", {1, 1, "focus lost|back"}},
        {"reply", {2, 3, "reply URL STATUS [BODY]"}},
        {"tap", {1, 1, "tap OBJECT_NAME"}},
        {"send", {2, 3, "send OBJECT_NAME OPERATION [INTEGER]"}},
        {"dump", {1, 99, "dump OBJECT_NAME..."}},
        {"walkto", {1, 3, "walkto OBJECT_NAME [SECONDS [RADIUS]]"}},
        {"note", {0, 99, "note TEXT"}},
        {"quit", {0, 0, "quit"}},
    };
    return table;
}

// from_chars skips no blanks and takes no leading plus, and the whole word must be used up: "5"
// passes, "5x", "+5" and "" fail. An unsigned type also refuses "-1".
template <class T>
bool parse_whole(std::string_view s, T& out) {
    const char* end = s.data() + s.size();
    auto r = std::from_chars(s.data(), end, out);
    return r.ec == std::errc{} && r.ptr == end;
}

}  // namespace

bool parse_number(std::string_view s, double& out) {
    double v = 0;
    // from_chars accepts "inf" and "nan". They are refused here because a nan would slip through
    // range tests, where every comparison with it is false.
    if (!parse_whole(s, v) || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool parse_count(std::string_view s, std::uint64_t& out) { return parse_whole(s, out); }

// Overflow is a failure, not a wrap: 2147483647 passes and 2147483648 does not.
bool parse_int32(std::string_view s, std::int32_t& out) { return parse_whole(s, out); }

bool check_builtin(const Command& c, std::string& error) {
    auto it = builtins().find(c.name);
    if (it == builtins().end()) {
        error = "unknown command '" + c.name + "'";
        return false;
    }
    const Shape& shape = it->second;
    // Must come before the rules below, which index the required arguments without asking whether
    // they are there.
    if (c.args.size() < shape.min_args || c.args.size() > shape.max_args) {
        error = "usage: " + std::string(shape.usage);
        return false;
    }
    // Argument k, when given, is a number within lo..hi.
    auto need_number = [&](std::size_t k, double lo, double hi, const char* what) {
        // An argument left out passes; whether it may be left out was settled by min_args.
        if (k >= c.args.size()) return true;
        double d = 0;
        if (!parse_number(c.args[k], d)) {
            error = "'" + c.args[k] + "' is not a number; usage: " + shape.usage;
            return false;
        }
        if (d < lo || d > hi) {
            error = "'" + c.args[k] + "' is out of range: " + what + "; usage: " + shape.usage;
            return false;
        }
        return true;
    };
    auto need_count = [&](std::size_t k, std::uint64_t hi, const char* what) {
        if (k >= c.args.size()) return true;
        std::uint64_t n = 0;
        if (!parse_count(c.args[k], n)) {
            error = "'" + c.args[k] + "' is not a whole number of 0 or more; usage: " + shape.usage;
            return false;
        }
        if (n > hi) {
            error = "'" + c.args[k] + "' is out of range: " + what + "; usage: " + shape.usage;
            return false;
        }
        return true;
    };
    // These texts are fixed words for the messages. The limits actually tested are max_seconds and
    // max_frames, so a change there needs one here too.
    constexpr const char* seconds = "0 to 86400 seconds";
    constexpr const char* frames = "0 to 5184000 frames";
    // Any unsigned 64-bit number will do, so the range message can never appear.
    if (c.name == "seed") return need_count(0, UINT64_MAX, "");
    if (c.name == "frames") return need_count(0, max_frames, frames);
    if (c.name == "press" || c.name == "key") return need_count(1, max_frames, frames);
    if (c.name == "reply") return need_count(1, 999, "an HTTP status of 0 to 999");
    if (c.name == "set") {
        std::int32_t v;
        if (!parse_int32(c.args[1], v)) {
            error = "'" + c.args[1] + "' is not a 32-bit integer";
            return false;
        }
        return true;
    }
    if (c.name == "hold" || c.name == "keyhold" || c.name == "wait") {
        // wait has its number first; the other two have a name before it.
        return need_number(c.name == "wait" ? 0 : 1, 0, max_seconds, seconds);
    }
    if (c.name == "axis") return need_number(1, -1, 1, "-1 to 1");
    if (c.name == "stick") {
        // Stops at the first bad argument, so the message speaks of that one.
        return need_number(0, -1, 1, "-1 to 1") && need_number(1, -1, 1, "-1 to 1") &&
               need_number(2, 0, max_seconds, seconds);
    }
    if (c.name == "look") {
        return need_number(0, -max_look, max_look, "-1000000 to 1000000") &&
               need_number(1, -max_look, max_look, "-1000000 to 1000000");
    }
    if (c.name == "walkto") {
        return need_number(1, 0, max_seconds, seconds) && need_number(2, 0, max_look, "0 to 1000000");
    }
    if (c.name == "network" && c.args[0] != "on" && c.args[0] != "off") {
        error = "usage: network on|off";
        return false;
    }
    if (c.name == "focus" && c.args[0] != "lost" && c.args[0] != "back") {
        error = "usage: focus lost|back";
        return false;
    }
    // Commands without a rule above, such as load, tap, send and dump, have only their argument
    // count checked. Whether the scene or object exists shows when they run.
    return true;
}

ParsedScript parse_script(std::string_view text) {
    ParsedScript out;
    int line_no = 0;
    while (!text.empty()) {
        // Blank and comment lines count too, so the numbers in messages match the script as an
        // editor shows it.
        ++line_no;
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // A last line without a newline leaves nothing behind, which ends the loop.
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        // a "#" inside quotes is text, not a comment
        bool quoted = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (quoted && line[i] == '\\') {
                ++i;   // an escaped character is never a quote or a comment
                continue;
            }
            if (line[i] == '"') quoted = !quoted;
            // In `note "a # b" # c` the first mark is inside quotes and stays; the line is cut at
            // the second.
            if (line[i] == '#' && !quoted) {
                line = line.substr(0, i);
                break;
            }
        }
        // Also takes off the carriage return that Windows line endings leave behind.
        line = trim(line);
        if (line.empty()) continue;
        std::vector<std::string> words;
        if (!split_words(line, words)) {
            out.errors.push_back("line " + std::to_string(line_no) + ": unclosed quote");
            continue;
        }
        // Happens when a line starts with an empty pair of quotes. There is at least one word
        // here, because the line was not empty.
        if (words.front().empty()) {
            out.errors.push_back("line " + std::to_string(line_no) + ": a command needs a name");
            continue;
        }
        Command c;
        c.line = line_no;
        c.name = words.front();
        c.args.assign(words.begin() + 1, words.end());
        out.commands.push_back(std::move(c));
    }
    return out;
}

}  // namespace runner
