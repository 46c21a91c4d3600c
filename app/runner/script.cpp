#include "app/runner/script.h"

#include <cctype>

namespace runner {

namespace {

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
        if (i >= s.size()) break;
        std::string word;
        if (s[i] == '"') {
            ++i;
            while (i < s.size() && s[i] != '"') {
                if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\\')) ++i;
                word += s[i++];
            }
            if (i >= s.size()) return false;
            ++i;
        } else {
            while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) word += s[i++];
        }
        out.push_back(std::move(word));
    }
    return true;
}

}  // namespace

ParsedScript parse_script(std::string_view text) {
    ParsedScript out;
    int line_no = 0;
    while (!text.empty()) {
        ++line_no;
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        // a "#" inside quotes is text, not a comment
        bool quoted = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (quoted && line[i] == '\\') {
                ++i;   // an escaped character is never a quote or a comment
                continue;
            }
            if (line[i] == '"') quoted = !quoted;
            if (line[i] == '#' && !quoted) {
                line = line.substr(0, i);
                break;
            }
        }
        line = trim(line);
        if (line.empty()) continue;
        std::vector<std::string> words;
        if (!split_words(line, words)) {
            out.errors.push_back("line " + std::to_string(line_no) + ": unclosed quote");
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
