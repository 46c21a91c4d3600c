// The class games' screens, drawn over the world on the gameplay canvas
// (under its popups, dialogues and fade) and switched on by the classroom
// door: the alphabet game and the picture puzzle.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "flow/GamePlayScript.h"
#include "missions/alphabet_game.h"
#include "missions/picture_puzzle.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_source.h"
#include "platform/core/text.h"
#include "platform/physics/physics2d.h"
#include "scenes/art.h"
#include "scenes/classroom.h"
#include "scenes/ui_kit.h"

namespace scenes::classroom {

using namespace engine;
using namespace kit;

namespace {

// Under the gameplay canvas's popups (20), dialogues (25) and fade (100).
constexpr int kGameOrder = 15;

// --- The alphabet game, in reference pixels (1 scene unit = 100 px) -------------------
// Letters ride a lane across the board from the spawn point on the right,
// 1.7 units a second, past the check zone in the middle. The zone and a
// letter together are narrower than the 2.21 units between two letters, so
// the zone never holds two.
constexpr float kLaneY = -20;                 // the lane's centre, from the screen's middle
constexpr Vec2 kLaneSize{1180, 190};
constexpr Vec3 kSpawnAt{5.1f, 0, 0};          // scene units from the lane's centre
constexpr float kLetterPx = 110, kLetterCollider = 1.0f;
constexpr Vec2 kZonePx{132, 170};
constexpr Vec2 kZoneCollider{1.1f, 1.6f};
constexpr float kLetterButtonPx = 150;
struct LetterButton {
    char letter;
    Vec2 anchor, offset;
    Vec4 colour;
    void (checkAlphabets::*press)();
};
// Two under each thumb.
const std::array<LetterButton, 4> kLetterButtons{{
    {'A', {0, 1}, {40, -36}, {0.92f, 0.3f, 0.3f, 1}, &checkAlphabets::checkAlphaA},
    {'B', {0, 1}, {215, -36}, {0.25f, 0.5f, 0.95f, 1}, &checkAlphabets::checkAlphaB},
    {'C', {1, 1}, {-215, -36}, {0.2f, 0.68f, 0.35f, 1}, &checkAlphabets::checkAlphaC},
    {'D', {1, 1}, {-40, -36}, {0.95f, 0.55f, 0.1f, 1}, &checkAlphabets::checkAlphaD},
}};

// --- The picture puzzle ------------------------------------------------------------------
constexpr int kColumns = 6, kRows = 4;
constexpr float kTilePx = 124, kTileGap = 14;
constexpr float kBoardY = 56;   // the grid's centre, from the screen's middle

GameObject& game_canvas(Engine& e) {
    if (GameObject* c = e.find("GameCanvas")) return *c;
    return canvas(e, "ClassCanvas", 1);
}

// A lesson covers the in-play controls, their pause button with them: each
// board carries its own, under the score or the clock, so a player can always
// stop or leave (the pause popup's Menu and Replay).
constexpr Vec2 kPauseAt{-30, 170}, kPauseSize{72, 72};

GameObject& board(Engine& e, const char* name, Vec4 colour) {
    GameObject& root = cover(e, game_canvas(e), name);
    rect_of(root).order = kGameOrder;
    root.add_component<ui::Image>().color = colour;   // takes the fingers meant for the world
    GameObject* play_object = e.find("GamePlay");
    if (auto* play = play_object ? play_object->get_component<GamePlayScript>() : nullptr) {
        GameObject& pause = button(e, root, "ClassPause", "II", at({1, 0}, kPauseAt, kPauseSize), colour::purple, 34);
        button_of(pause).bind(*play, &GamePlayScript::btnPause);
    }
    return root;
}

Prefab letter_prefab(char letter) {
    return {std::string("Letter") + letter, [letter](GameObject& o) {
                o.set_tag(std::string(1, static_cast<char>(letter - 'A' + 'a')));
                ui::UiRect& r = o.add_component<ui::UiRect>();
                r.size = {kLetterPx, kLetterPx};
                r.order = 2;
                ui::Image& img = o.add_component<ui::Image>();
                img.raycast_target = false;
                img.collection = art::letter_sprites(letter);
                img.set_sprite(std::string(1, letter));
                o.add_component<BoxCollider2D>().size = Vec2{kLetterCollider};
                Engine& e = o.engine();
                GameObject& glyph = label(e, o, "Glyph", std::string(1, letter), {}, 70, colour::white);
                rect_of(glyph).fill_parent();
            }};
}

}  // namespace

GameObject& build_alphabet_game(Engine& e) {
    AudioSystem& audio = e.system<AudioSystem>();
    GameObject& root = board(e, "AlphabetGame", {0.15f, 0.34f, 0.27f, 1});   // the class's chalkboard
    miniGame1& game = root.add_component<miniGame1>();
    for (char c : {'A', 'B', 'C', 'D'}) game.alphabets.push_back(letter_prefab(c));

    label(e, root, "Title", "English class", at({0, 0}, {36, 26}, {600, 60}), 46, colour::cream, ui::Align::Left);
    label(e, root, "Hint", "Tap the letter when it passes the gold frame!", at({0, 0}, {36, 84}, {900, 40}), 28,
          {0.85f, 0.95f, 0.88f, 1}, ui::Align::Left);
    GameObject& score_box = panel(e, root, "ScoreBox", at({1, 0}, {-30, 24}, {220, 96}), {0.1f, 0.22f, 0.18f, 1});
    GameObject& score = label(e, score_box, "Score", "0 %", {}, 56, colour::gold);
    rect_of(score).fill_parent();
    game.currentPercentage = score.get_component<ui::Text>()->self<ui::Text>();
    label(e, root, "Goal", "Goal: 80 %", at({1, 0}, {-30, 126}, {220, 36}), 26, {0.85f, 0.95f, 0.88f, 1});

    GameObject& lane = panel(e, root, "Lane", centre({0, kLaneY}, kLaneSize), {0.1f, 0.24f, 0.19f, 1});
    image_of(lane).raycast_target = false;
    GameObject& spawn = group(e, lane, "AlphaPos", centre({0, 0}, {1, 1}));
    spawn.transform().set_local_position(kSpawnAt);

    GameObject& zone = picture(e, lane, "CheckZone", centre({0, 0}, kZonePx), nullptr, colour::gold);
    ui::Image& frame = image_of(zone);
    frame.set_sprite(scenes::art::ring_sprite("CheckZone"));
    frame.sliced = true;
    frame.raycast_target = false;
    rect_of(zone).order = 1;
    auto& area = zone.add_component<BoxCollider2D>();
    area.size = kZoneCollider;
    area.is_trigger = true;
    auto& catch_sound = zone.add_component<AudioSource>();
    catch_sound.clip = audio.clip("sounds/pickup.ogg");
    checkAlphabets& check = zone.add_component<checkAlphabets>();

    for (const LetterButton& b : kLetterButtons) {
        const std::string name = std::string("Letter") + b.letter + "Button";
        GameObject& button_object = button(e, root, name.c_str(), std::string(1, b.letter),
                                           at(b.anchor, b.offset, {kLetterButtonPx, kLetterButtonPx}), b.colour, 84);
        button_of(button_object).bind(check, b.press);
    }
    root.set_active(false);
    return root;
}

GameObject& build_picture_puzzle(Engine& e) {
    AudioSystem& audio = e.system<AudioSystem>();
    GameObject& root = board(e, "PicturePuzzle", {0.98f, 0.9f, 0.74f, 1});
    miniGame2MainScript& game = root.add_component<miniGame2MainScript>();
    root.add_component<AudioSource>();
    game.turnSound = audio.clip("sounds/button_click.ogg");
    game.pairSound = audio.clip("sounds/pickup.ogg");
    game.missSound = audio.clip("sounds/punch_hit.ogg");

    label(e, root, "Title", "Art class: find the pairs!", at({0, 0}, {36, 22}, {700, 56}), 42, colour::purple,
          ui::Align::Left);
    label(e, root, "Hint", "Turn two cards at a time. Find all 12 pairs before the clock runs out!",
          at({0, 0}, {36, 76}, {940, 36}), 26, colour::ink, ui::Align::Left);
    GameObject& clock_box = panel(e, root, "ClockBox", at({1, 0}, {-30, 16}, {210, 76}), colour::purple);
    GameObject& clock = label(e, clock_box, "timer", "03:00", {}, 50, colour::white);
    rect_of(clock).fill_parent();
    game.timer = clock.get_component<ui::Text>()->self<ui::Text>();

    // Every picture twice, dealt to the places of the grid in a new order each play.
    std::vector<int> places(kColumns * kRows);
    for (std::size_t i = 0; i < places.size(); ++i) places[i] = static_cast<int>(i);
    for (std::size_t i = places.size() - 1; i > 0; --i)
        std::swap(places[i], places[static_cast<std::size_t>(e.random().range(0, static_cast<int>(i) + 1))]);
    const auto tiles = art::tile_sprites();
    for (int k = 0; k < kColumns * kRows; ++k) {
        const int picture = k / 2 + 1;
        const int place = places[static_cast<std::size_t>(k)];
        const float x = (static_cast<float>(place % kColumns) - (kColumns - 1) * 0.5f) * (kTilePx + kTileGap);
        const float y = kBoardY + (static_cast<float>(place / kColumns) - (kRows - 1) * 0.5f) * (kTilePx + kTileGap);
        const std::string name = cat("Tile", picture, k % 2 == 0 ? "a" : "b");
        GameObject& tile = group(e, root, name.c_str(), centre({x, y}, {kTilePx, kTilePx}));
        ui::Image& img = tile.add_component<ui::Image>();
        img.collection = tiles;
        img.set_sprite(cat("P", picture));   // the pictures show until play opens
        miniGame2& logic = tile.add_component<miniGame2>();
        ui::Button& touch = tile.add_component<ui::Button>();
        touch.interactable = false;
        touch.disabled_look = false;   // the opening look is the pictures themselves, in their own colours
        touch.bind(logic, &miniGame2::checkPuzzle, picture);
        game.boxes.push_back(tile.ref());
    }
    root.set_active(false);
    return root;
}

}  // namespace scenes::classroom
