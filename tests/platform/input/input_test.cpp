/*
 * Feeds the input state by hand in the order a frame uses: events, then queries, then end_frame.
 * That last call clears what belongs to a single frame, the press and release edges and the look
 * movement, while held buttons and the stick stay.
 */
#include <gtest/gtest.h>

#include "platform/input/input.h"

using engine::Input;

namespace {

TEST(Input, EdgesBelongToTheFrameAfterTheEvent) {
    Input in;
    in.press_button("RT");
    EXPECT_TRUE(in.button("RT"));
    EXPECT_TRUE(in.button_down("RT"));
    in.end_frame();
    EXPECT_TRUE(in.button("RT"));
    EXPECT_FALSE(in.button_down("RT")) << "pressed only in the first frame";
    in.press_button("RT");   // a repeat from the device is not a new press
    EXPECT_FALSE(in.button_down("RT"));
    in.release_button("RT");
    EXPECT_TRUE(in.button_up("RT"));
    EXPECT_FALSE(in.button("RT"));
    in.end_frame();
    EXPECT_FALSE(in.button_up("RT"));
}

TEST(Input, ATapInsideOneFrameStillCounts) {
    Input in;
    in.press_key("Space");
    in.release_key("Space");
    // Both edges are kept apart from the held state; a game that looked only at the held state
    // would miss this tap.
    EXPECT_TRUE(in.key_down("Space"));
    EXPECT_TRUE(in.key_up("Space"));
    EXPECT_FALSE(in.key("Space"));
    EXPECT_FALSE(in.key("Never pressed"));
}

TEST(Input, SticksClampAndLookIsPerFrame) {
    Input in;
    in.set_move({2.0f, -0.5f});
    EXPECT_EQ(in.move(), glm::vec2(1.0f, -0.5f));
    // NaN fails every ordered comparison, so a plain clamp can let it through; it has to read as a
    // centred stick.
    in.set_axis("Horizontal", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(in.axis("Horizontal"), 0.0f);
    in.add_look({3, 1});
    in.add_look({1, 1});
    EXPECT_EQ(in.look(), glm::vec2(4, 2));
    in.end_frame();
    EXPECT_EQ(in.look(), glm::vec2(0, 0));
    EXPECT_EQ(in.move(), glm::vec2(1.0f, -0.5f)) << "the stick stays where it is held";
    in.press_button("LB");
    in.release_all();
    EXPECT_FALSE(in.button("LB"));
    EXPECT_EQ(in.move(), glm::vec2(0, 0));
}

}  // namespace
