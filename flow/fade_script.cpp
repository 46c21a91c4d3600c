/*
 * Fades a full-screen image with routines that start themselves again for the next step. active
 * shows the image, resets both opacities and hands over to fadeIn; fadeOut first makes the image
 * opaque with the sound paused and then hands over to fadeIn, which hides the image and resumes
 * the sound. Other classes reach the instance through Static.
 */
#include "flow/fade_script.h"

#include "flow/GameManager.h"
#include "platform/audio/audio.h"
#include "platform/core/checked.h"
#include "platform/ui/ui.h"

using namespace engine;

void fade_script::start() { Static = self<fade_script>(); }

void fade_script::on_destroy() {
    // Clears the reference just when it still points here, so a newer instance that took it over
    // is kept.
    if (Static.get() == this) Static = nullptr;
}

float fade_script::alpha() const {
    GameObject* img = fadeImg.get();
    ui::Image* image = img ? img->get_component<ui::Image>() : nullptr;
    return image ? image->color.w : 0.0f;
}

void fade_script::set_alpha(float a) {
    GameObject* img = checked(fadeImg, *this, "fadeImg");
    if (!img) return;
    if (auto* image = img->get_component<ui::Image>()) image->color.w = a;
}

void fade_script::listener_pause(bool paused) { engine().system<AudioSystem>().set_listener_pause(paused); }

Routine fade_script::active() {
    set_active(fadeImg, true, *this, "fadeImg");
    co_await wait(0.5);
    tranparancy = 0;
    tranparancy1 = 1;
    start_routine(fadeIn(), "fadeIn");
}

Routine fade_script::fadeIn() {
    co_await wait(0.07);
    // From 1 the steps give 0.85, 0.70 and so on down to 0.10 and then -0.05, so the fade ends on
    // the seventh step, after about half a second.
    tranparancy1 -= 0.15f;
    set_alpha(tranparancy1);
    if (alpha() > 0) {
        start_routine(fadeIn(), "fadeIn");
        co_return;
    }
    GameManager& gm = GameManager::Instance();
    if (!gm.FadeProcess) {
        gm.FadeProcess = true;
        tranparancy = 0;
        tranparancy1 = 1;
    }
    if (GameObject* img = checked(fadeImg, *this, "fadeImg")) {
        img->set_active(false);
        if (auto* image = img->get_component<ui::Image>()) image->color = {1, 1, 1, 1};
    }
    listener_pause(false);
}

Routine fade_script::fadeOut() {
    set_active(fadeImg, true, *this, "fadeImg");
    listener_pause(true);
    co_await wait(0.05);
    tranparancy += 0.1f;
    set_alpha(tranparancy);
    if (alpha() < 1) {
        start_routine(fadeOut(), "fadeOut");
        co_return;
    }
    co_await wait(0.3);
    start_routine(fadeIn(), "fadeIn");
}
