#pragma once
// The story book: types one short line, letter by letter, into the label
// "story_text", chosen by the current level. It starts typing by itself and
// starts over from the first letter each time the book is touched.
#include <array>
#include <string>

#include "platform/core/engine.h"

class BookReadingScript : public engine::Component {
public:
    std::array<std::string, 3> lineTxt{
        "Stop a Street Robbery.",
        "Save a Kid from Getting Hit By a Car.",
        "Rescue People from a Building on Fire.",
    };
    int levelNum = 0;   // the line being typed: the current level - 1
    int Counter = 0;    // lines are typed only while it is 1
    int Count = 0;      // letters typed so far

    static constexpr double kPauseBefore = 0.7;
    static constexpr double kLetterEvery = 0.05;

    void start() override;
    void btnBook();

private:
    engine::Routine AutoType();
};
