// The arena's shooting range played from its script (tests/play/arena_range.txt)
// through the headless runner: the crate ahead breaks to one shot, the reload
// moves one cartridge from the reserve, and the rifle's ammunition box fills
// its reserve when she uses it.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/runner/runner.h"
#include "flow/GameManager.h"
#include "scenes/register.h"

namespace {

using nlohmann::json;

TEST(RangePlay, AimFireBreakReloadScopeAndPickUp) {
    GameManager::forget_for_new_run();
    std::ifstream in(std::string(PLAY_DIR) + "/arena_range.txt");
    ASSERT_TRUE(in);
    // The pictures are the app's business: the plain runner plays the rest.
    std::string text;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("screenshot", 0) != 0) text += line + "\n";
    std::ostringstream out;
    {
        runner::Runner r(runner::Options{}, &out);
        scenes::register_all(r.engine());
        r.engine().load_scene(0);
        ASSERT_EQ(r.run(runner::parse_script(text)), 0) << out.str();
    }
    std::vector<json> dumps;
    int errors = 0;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        const json j = json::parse(line);
        if (j["ev"] == "dump") dumps.push_back(j);
        if (j["ev"] == "log" && j["level"] == "error") ++errors;
    }
    GameManager::forget_for_new_run();
    EXPECT_EQ(errors, 0);
    ASSERT_EQ(dumps.size(), 5u);
    EXPECT_EQ(dumps[0]["text"], "11 / 36");   // one shot
    EXPECT_FALSE(dumps[1]["exists"]);        // the crate broke (and is gone)
    EXPECT_EQ(dumps[2]["text"], "12 / 35");   // the reload took one from the reserve
    EXPECT_EQ(dumps[3]["text"], "30 / 150");  // the rifle, with its box picked up
    EXPECT_FALSE(dumps[4]["exists"]);
}

}  // namespace
