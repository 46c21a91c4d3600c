#pragma once
// The gameplay scene's screen fade: a full-screen image shown over a cut and
// faded away in a few coarse steps. Every step waits game time, so a fade
// stands still while the game is paused or frozen.
#include "platform/core/engine.h"
#include "platform/core/routine.h"

class fade_script : public engine::Component {
public:
    float tranparancy = 0;    // opacity while fading towards opaque
    float tranparancy1 = 1;   // opacity while fading towards clear
    engine::Ref<engine::GameObject> fadeImg;
    static inline engine::Ref<fade_script> Static;

    void start() override;
    void on_destroy() override;

    // Callers own the routine: owner.start_routine(fade_script::Static->active()).
    engine::Routine active();
    engine::Routine fadeIn();
    engine::Routine fadeOut();

private:
    void set_alpha(float alpha);
    float alpha() const;
    void listener_pause(bool paused);
};
