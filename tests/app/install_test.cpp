// The game as a player gets it: installed into a folder of its own and
// started from somewhere else, it finds its assets beside the program and
// draws its menu; and what it says when it is started wrongly.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/services/http.h"

namespace fs = std::filesystem;

namespace {

struct Result {
    // Stays -1 when the command could not be started, and is -1 again when a signal ended it, so a
    // crash never looks like an exit code of the program.
    int code = -1;
    std::string output;   // standard output and error together
};

// Runs the command through the shell. The redirection is added at the end, so in "cd X && game" it
// applies to the game, whose errors then land in the output. Reading up to the end before pclose
// keeps the child from blocking on a full pipe. Lines longer than the buffer arrive in pieces and
// are joined again by the appending.
Result run(const std::string& command) {
    Result r;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    while (std::fgets(buf.data(), static_cast<int>(buf.size()), p)) r.output += buf.data();
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A file that is missing gives an empty string, so a later find() or decode fails with its own
// message.
std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A temporary folder for one test, gone afterwards.
struct Scratch {
    // The process id keeps test programs running side by side out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("sh-install-" + std::to_string(::getpid()));
    Scratch() {
        // Clears what an earlier process with the same id may have left, so the install starts
        // from nothing.
        fs::remove_all(dir);
        fs::create_directories(dir / "elsewhere");
    }
    ~Scratch() { fs::remove_all(dir); }
};

// Offscreen pictures, a silent sound card, and Mesa's memory left to the exit.
const std::string kEnv =
    "env -u SCHOOLHERO_ASSETS SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 ";

}  // namespace

TEST(InstalledGame, StartsFromAnotherFolderAndDrawsItsMenu) {
    Scratch s;
    const fs::path prefix = s.dir / "prefix";
    // CMAKE_COMMAND and BUILD_DIR are string literals joined at compile time. The escaped quotes
    // keep paths with spaces in one piece for the shell.
    const Result installed = run("\"" CMAKE_COMMAND "\" --install \"" BUILD_DIR "\" --prefix \"" + prefix.string() + "\"");
    ASSERT_EQ(installed.code, 0) << installed.output;
    const fs::path game = prefix / "bin" / "schoolhero";
    ASSERT_TRUE(fs::exists(game));
    EXPECT_TRUE(fs::exists(prefix / "share/schoolhero/assets/fonts/ComicNeue-Bold.otf"));
    EXPECT_TRUE(fs::exists(prefix / "share/applications/schoolhero.desktop"));
    EXPECT_TRUE(fs::exists(prefix / "share/icons/hicolor/scalable/apps/schoolhero.svg"));

    // The unnamed stream closes at the end of this statement, so the script is complete on disk
    // before the game reads it.
    std::ofstream(s.dir / "elsewhere" / "menu.txt") << "set ConsentSet 1\nwait 1\n";
    // The cd makes the relative names of the script, the trace and the picture resolve in
    // "elsewhere", away from both the source tree and the installed program.
    const Result played = run("cd \"" + (s.dir / "elsewhere").string() + "\" && " + kEnv + "\"" + game.string() +
                              "\" --headless --script menu.txt --trace trace.jsonl --screenshot menu.png");
    ASSERT_EQ(played.code, 0) << played.output;
    const std::string trace = slurp(s.dir / "elsewhere" / "trace.jsonl");
    // The path is compared as text, so it is normalised first.
    EXPECT_NE(trace.find("assets: " + (prefix / "share/schoolhero/assets").lexically_normal().string()),
              std::string::npos)
        << "the assets beside the program, not the source tree's";
    EXPECT_NE(trace.find("\"0_MainMenu\""), std::string::npos);

    const std::string png = slurp(s.dir / "elsewhere" / "menu.png");
    engine::Image picture;
    std::string why;
    // The product is 67,108,864, the bytes of a 4096 by 4096 picture at four bytes a pixel.
    ASSERT_TRUE(engine::decode_image(reinterpret_cast<const std::uint8_t*>(png.data()), png.size(), 4096,
                                    std::size_t{4096} * 4096 * 4, picture, why))
        << why;
    std::set<std::uint32_t> colours;
    // Looks at every 97th pixel. The step of 388 bytes is a multiple of four, so i stays on a red
    // byte, and the colours are packed into 24 bits without alpha.
    for (std::size_t i = 0; i + 3 < picture.rgba.size(); i += 4 * 97)
        colours.insert(std::uint32_t{picture.rgba[i]} << 16 | std::uint32_t{picture.rgba[i + 1]} << 8 | picture.rgba[i + 2]);
    EXPECT_GT(colours.size(), 40u) << "the menu is drawn, not a blank screen";
}

TEST(InstalledGame, SaysWhatIsWrongWithHowItWasStarted) {
    struct Case {
        const char* what;
        std::string command;
        int code;
        const char* says;
    } cases[] = {
        {"version", "--version", 0, "School Hero "},
        {"a script without --headless", "--script x.txt", 2, "--script needs --headless"},
        {"a seed without --headless", "--seed 3", 2, "--seed needs --headless"},
        {"an unknown scene", "--headless --scene Moon", 2, "the scenes are: 0_MainMenu, 1_Levels, 2_GamePlay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Wrong usage is expected to exit with 2, while --version is a success with 0. The text
        // may come from either stream, since run() joins them.
        const Result r = run(kEnv + "\"" GAME_BINARY "\" " + c.command);
        EXPECT_EQ(r.code, c.code) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
    // kEnv is left out because it unsets SCHOOLHERO_ASSETS, the variable this case needs. Missing
    // assets exit with 1, apart from the 2 of wrong usage, and the message must name the folder.
    const Result missing = run("env SCHOOLHERO_ASSETS=/nowhere/assets SDL_VIDEODRIVER=offscreen \"" GAME_BINARY
                               "\" --headless");
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.output.find("/nowhere/assets"), std::string::npos) << missing.output;
}
