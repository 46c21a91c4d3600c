// Where the game cannot have what it needs from the machine: a window without
// GL says so and lets the caller fall back, and the attract mode's folder is
// this user's alone whatever TMPDIR holds.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/window/attract.h"
#include "app/window/window_app.h"

namespace fs = std::filesystem;

namespace {

struct Scratch {
    fs::path path;
    Scratch() {
        std::string t = (fs::temp_directory_path() / "sh-fallback-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so it needs the writable buffer of t, and it
        // creates the folder for this user alone.
        path = ::mkdtemp(t.data());
    }
    ~Scratch() {
        std::error_code ec;
        // The owner's rights are put back first, since a folder without them could not be emptied.
        // The error codes keep the destructor from throwing.
        fs::permissions(path, fs::perms::owner_all, ec);
        fs::remove_all(path, ec);
    }
};

// Sets a variable for the life of the object and then puts back what was there.
struct Env {
    std::string name;
    std::string old;
    // Tells a variable that was unset from one that was set to nothing, so the first is unset
    // again instead of left empty.
    bool had;
    Env(std::string n, const std::string& value) : name(std::move(n)) {
        const char* v = std::getenv(name.c_str());
        had = v != nullptr;
        if (had) old = v;
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~Env() { had ? ::setenv(name.c_str(), old.c_str(), 1) : ::unsetenv(name.c_str()); }
};

// The folder name expected from attract_folder, with the user's id in it so that users sharing
// /tmp do not meet.
const std::string kOurs = "schoolhero-attract-" + std::to_string(::getuid());

}  // namespace

TEST(AttractFolder, IsPrivatePerUserAndSurvivesABadTmpdir) {
    struct Case {
        const char* name;
        // Prepares the scratch folder for the case and returns the value for TMPDIR, so it has to
        // run before the variable is set.
        std::function<std::string(const fs::path& scratch)> tmpdir;   // TMPDIR for the case
        bool falls_back;                                               // to /tmp, with a note
        const char* refused;                                           // empty: a folder
    };
    const std::vector<Case> cases = {
        {"a usable TMPDIR", [](const fs::path& s) { return s.string(); }, false, ""},
        {"last run's pictures are cleared",
         [](const fs::path& s) {
             fs::create_directory(s / kOurs);
             // Narrowed to the owner by hand, because a new folder's rights depend on the umask
             // and one open to others is refused.
             fs::permissions(s / kOurs, fs::perms::owner_all);
             std::ofstream(s / kOurs / "01-old.png") << "x";
             return s.string();
         },
         false, ""},
        {"TMPDIR names a missing folder", [](const fs::path& s) { return (s / "gone").string(); }, true, ""},
        {"TMPDIR names a file",
         [](const fs::path& s) {
             std::ofstream(s / "file") << "x";
             return (s / "file").string();
         },
         true, ""},
        {"a folder planted open to everyone",
         [](const fs::path& s) {
             fs::create_directory(s / kOurs);
             // The umask would take rights away at creation, so they are opened in a separate
             // step.
             fs::permissions(s / kOurs, fs::perms::all);
             return s.string();
         },
         false, "others may use it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Scratch comes before Env because it finds its own place through TMPDIR. They are undone
        // the other way round: the variable is restored, then the folder is removed.
        Scratch scratch;
        Env tmpdir("TMPDIR", c.tmpdir(scratch.path));
        std::string note, why;
        const fs::path dir = app::attract_folder(note, why);
        // A note is expected exactly when /tmp is used instead. A refused folder gives none, as
        // the next check finds its reason in why.
        EXPECT_EQ(note.empty(), !c.falls_back) << note;
        if (*c.refused != '\0') {
            EXPECT_TRUE(dir.empty());
            EXPECT_NE(why.find(c.refused), std::string::npos) << why;
            continue;
        }
        ASSERT_FALSE(dir.empty()) << why;
        // The brackets matter: the base is chosen first, then the folder name is added to it.
        EXPECT_EQ(dir, (c.falls_back ? fs::path("/tmp") : scratch.path) / kOurs);
        // The mask leaves out the set-id and sticky bits, so this asks for exactly the owner's
        // rights and none for others.
        EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
        // This is where the old picture from the second case must be gone.
        EXPECT_TRUE(fs::is_empty(dir));
    }
}

// A display with no GL driver behind it: the window says why and returns,
// where GLX would have ended the process in an X error. Run in a child so
// that such an end fails the test rather than the test program.
TEST(GameWindow, NoGlDriverIsReportedNotAnXError) {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
    // Carries the display number back: Xvfb picks a free one and writes it to the descriptor given
    // with -displayfd, so the test does not clash with a running display.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t server = ::fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        ::close(fds[0]);
        // Held in a variable so that its characters are still there when execlp reads them.
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // Read byte by byte up to the newline. The parent has closed its writing end, so if Xvfb fails
    // to start the read reports the end and the name stays empty instead of the test waiting for
    // ever.
    std::string display;
    char ch;
    while (::read(fds[0], &ch, 1) == 1 && ch != '\n') display += ch;
    ::close(fds[0]);
    ASSERT_FALSE(display.empty()) << "Xvfb gave no display";

    // The variables are changed after this fork, so the missing driver is seen by the child and
    // not by the tests that follow.
    const pid_t game = ::fork();
    ASSERT_GE(game, 0);
    if (game == 0) {
        ::setenv("DISPLAY", (":" + display).c_str(), 1);
        ::unsetenv("SDL_VIDEODRIVER");
        ::setenv("LIBGL_DRIVERS_PATH", "/nonexistent", 1);
        ::setenv("MESA_LOADER_DRIVER_OVERRIDE", "nonexistent", 1);
        ::setenv("EGL_PLATFORM", "x11", 1);
        // Expected to come back with opened false and a reason. The child then exits with 0, and
        // with 3 for any other outcome.
        const app::WindowRun run = app::run_window();
        std::fprintf(stderr, "why: %s\n", run.why.c_str());
        ::_exit(!run.opened && !run.why.empty() ? 0 : 3);
    }
    int status = 0;
    // The result is collected before the display server is stopped, as losing its display would
    // end the child too.
    ASSERT_EQ(::waitpid(game, &status, 0), game);
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    // A child killed by a signal fails the first half, and the exit code 1 of Xlib's default error
    // handler fails the second.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}
