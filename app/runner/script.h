#pragma once
// The headless runner's input script: one command a line, "#" starts a comment.
// See docs/headless.md for the commands.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

struct Command {
    int line = 0;
    std::string name;
    std::vector<std::string> args;
};

struct ParsedScript {
    std::vector<Command> commands;
    std::vector<std::string> errors;   // "line 3: ..." ; empty when the script is sound
};

// Splits into commands; words may be "double quoted" to hold spaces, with
// \" and \\ for a quote and a backslash inside. Which
// commands exist and how many arguments they take is checked by the runner.
ParsedScript parse_script(std::string_view text);

// The largest amounts the built-in commands take: a day of game time, as
// seconds and as frames at 60 frames a second, so every wait, hold and press
// ends and converts to a frame count without overflow.
inline constexpr double max_seconds = 24.0 * 3600.0;
inline constexpr std::uint64_t max_frames = 24ull * 3600ull * 60ull;
inline constexpr double max_look = 1.0e6;   // a drag, in screen points

// A whole number or a finite decimal filling all of `s`; false otherwise (and
// for a number its type cannot hold).
bool parse_number(std::string_view s, double& out);
bool parse_count(std::string_view s, std::uint64_t& out);
bool parse_int32(std::string_view s, std::int32_t& out);

// Whether a built-in command has the right number of arguments, each within
// its limits (see docs/headless.md); false with the reason in `error`, or for
// a name that is not built in.
bool check_builtin(const Command& c, std::string& error);

}  // namespace runner
