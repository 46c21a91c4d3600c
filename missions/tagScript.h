#pragma once
// Level 1's tag pop-up: once it is armed, its tags grow in over 2 s, stay for
// 4 s and shrink away over 2 s; it runs at most once per run of the app.
#include <vector>

#include "platform/core/engine.h"

class tagScript : public engine::Component {
public:
    std::vector<engine::Ref<engine::GameObject>> tags;

    void update() override;
    void operations(engine::OperationTable& t) override;
    void ScaleZero();
};
