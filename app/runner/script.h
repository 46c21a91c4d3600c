#pragma once
// The headless runner's input script: one command a line, "#" starts a comment.
// See docs/headless.md for the commands.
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

}  // namespace runner
