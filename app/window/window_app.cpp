/*
 * Runs the game in a window from opening to shutdown. Around the window it builds the services,
 * engine, renderer, audio and input devices, loads the first scene, then loops: take SDL events,
 * step the engine, save a wanted screenshot, swap. Drawing happens inside the step, through the
 * Render hook. Event handling speaks to the rest of the frame through the flags running, minimised
 * and want_shot. Set-up order counts: the camera callback must be in place before the first load,
 * and the scenes registered before one is looked up.
 */
#include "app/window/window_app.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "app/window/glue.h"
#include "platform/audio/audio.h"
#include "platform/core/app_focus.h"
#include "platform/core/engine.h"
#include "platform/input/sdl_devices.h"
#include "platform/render/image_file.h"
#include "platform/render/renderer.h"
#include "platform/render/ui_overlay.h"
#include "platform/render/window.h"
#include "platform/services/services.h"
#include "platform/ui/ui.h"
#include "scenes/register.h"

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

// The stamp is local time to the second, so a second picture within the same second finds its name
// taken and gets "-2", the next "-3", and no existing file is overwritten.
std::filesystem::path screenshot_file(const std::filesystem::path& dir) {
    const std::time_t now = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    std::filesystem::path file = dir / ("schoolhero-" + std::string(stamp) + ".png");
    for (int n = 2; std::filesystem::exists(file); ++n)
        file = dir / ("schoolhero-" + std::string(stamp) + "-" + std::to_string(n) + ".png");
    return file;
}

bool is_fullscreen_key(const SDL_KeyboardEvent& k) {
    // KMOD_ALT covers the left and the right Alt key, so either one with Return will do.
    return k.keysym.sym == SDLK_F11 || (k.keysym.sym == SDLK_RETURN && (k.keysym.mod & KMOD_ALT));
}

}  // namespace

WindowRun run_window(const std::string& first_scene) {
    const auto started = Clock::now();
    WindowRun result;
    std::string why;
    // Phones deliver their back button to the game (it opens the exit dialog).
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    // GLES through EGL on X11 too: without a GL driver, GLX's context request
    // ends the process in an X error; EGL's failure is an error we can report
    // and fall back from.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    // Opened before the engine and the renderer, and so destroyed after them: the renderer still
    // has its context when it goes.
    auto window = engine::Window::open({}, why);
    if (!window) {
        result.why = why;
        return result;
    }
    result.opened = true;

    // The services need a quit callback before the engine they serve exists. The callback captures
    // this pointer by reference, so it does nothing until the address is filled in below.
    engine::Engine* engine_ptr = nullptr;
    engine::DesktopServices services({}, [&engine_ptr] {
        if (engine_ptr) engine_ptr->quit();
    });
    engine::Engine engine(services.view());
    engine_ptr = &engine;
    engine::Log& log = engine.log();
    log.message("window: " + window->driver() + ", " + window->gl_description());

    engine::Renderer renderer(log);
    engine::add_ui_overlay(renderer, engine::load_ui_fonts(log));
    give_cameras(engine);
    // The hook below captures this by reference; the loop refreshes it before each step, so a
    // resized window is drawn at its new size.
    glm::ivec2 size = window->drawable_size();
    bool first_frame = true;
    engine.add_hook(engine::Phase::Render, [&] {
        renderer.render(engine, size.x, size.y);
        if (first_frame) {
            first_frame = false;
            // Counted from entry to run_window, so it takes in opening the window, loading the
            // fonts and loading the first scene.
            const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            std::fprintf(stderr, "schoolhero: first frame drawn %.0f ms after start\n", ms);
        }
    });

    auto& audio = engine.system<engine::AudioSystem>();
    audio.open_device();
    engine::SdlDevices devices(engine.input());
    // Missing controllers are only worth a warning; the game goes on without them.
    if (!devices.open_controllers()) log.warning(std::string("game controllers unavailable: ") + SDL_GetError());
    devices.set_pointer_sink(engine::pointer_sink_for(engine.system<engine::ui::UiSystem>()));
    devices.set_window_size(size.x, size.y);

    const std::filesystem::path data = engine::user_data_dir();
    // An empty data folder stays empty here. Appending to it would give the relative path
    // "screenshots", and pictures would land in the current directory.
    const std::filesystem::path shots = data.empty() ? data : data / "screenshots";
    if (shots.empty()) {
        std::fprintf(stderr, "schoolhero: F12 screenshots are off: there is no data folder\n");
    } else {
        std::fprintf(stderr, "schoolhero: F12 saves screenshots in %s\n", shots.string().c_str());
    }

    scenes::register_all(engine);
    // An unknown scene name is said once and the game opens on its menu.
    if (!first_scene.empty() && engine.scenes().find(first_scene)) {
        engine.load_scene(first_scene);
    } else {
        if (!first_scene.empty()) engine.log().error("no scene named '" + first_scene + "'; opening the main menu");
        engine.load_scene(0);
    }

    // The player went away or came back: sound holds, held keys and fingers
    // let go, and the game hears of it (in play it opens the pause popup).
    auto& focus = engine.system<engine::AppFocus>();
    // One departure can call this twice, as minimising may bring both a minimised and a focus-lost
    // event, so the steps for leaving must bear repeating. Releasing the input matters because a
    // key let go while another window has the focus sends no key-up here and would stay held.
    auto away = [&](bool gone) {
        audio.set_focus_paused(gone);
        if (!gone) {
            focus.regained();
            return;
        }
        focus.lost();
        engine.input().release_all();
        engine.system<engine::ui::UiSystem>().cancel_pointers();
    };

    auto last = Clock::now();
    bool minimised = false, running = true, want_shot = false;
    while (running && !engine.has_quit()) {
        const auto now = Clock::now();
        const double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        // Comes before any event of this frame is handled. The devices get a clamped time, while
        // engine.step() below is given the raw dt.
        devices.begin_frame(static_cast<float>(engine::Time::clamp_delta(dt)));
        // The wait gives up after 250 ms without an event, so the outer loop still comes round to
        // check has_quit() while minimised.
        SDL_Event e;
        // Minimised: nothing to draw, so wait for the window to come back instead of spinning.
        while (minimised ? SDL_WaitEventTimeout(&e, 250) : SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) {
                // The event still goes to the devices below; only then is the rest of the queue
                // dropped and the loop left without another step.
                running = false;
            } else if (e.type == SDL_WINDOWEVENT) {
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_MINIMIZED:
                        minimised = true;
                        away(true);
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SHOWN:
                    // Asks the window itself, since being shown or exposed does not prove it is no
                    // longer minimised. Sound and focus are not restored here but when the
                    // focus-gained event arrives.
                    case SDL_WINDOWEVENT_EXPOSED: minimised = window->minimized(); break;
                    // Losing focus alone does not stop the loop: the window may still be in view,
                    // so the game keeps stepping and drawing.
                    case SDL_WINDOWEVENT_FOCUS_LOST: away(true); break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED: away(false); break;
                    default: break;
                }
            } else if (e.type == SDL_APP_WILLENTERBACKGROUND || e.type == SDL_APP_DIDENTERBACKGROUND) {
                away(true);   // a phone's home button or an incoming call
            } else if (e.type == SDL_APP_DIDENTERFOREGROUND) {
                away(false);
            } else if (e.type == SDL_KEYDOWN && !e.key.repeat && is_fullscreen_key(e.key)) {
                window->toggle_fullscreen();
                // Skips devices.handle(), so the game does not also see the key press. Key repeats
                // are excluded above, or holding the key would flip the mode over and over.
                continue;
            } else if (e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.sym == SDLK_F12) {
                // Only noted here: the picture is taken after the step, when this frame has been
                // drawn.
                want_shot = true;
                continue;
            }
            devices.handle(e);
            if (!running) break;
        }
        if (!running) break;
        // No step at all while minimised, so neither the game nor the renderer moves on.
        if (minimised) {
            last = Clock::now();   // the time away is not a long frame
            continue;
        }
        size = window->drawable_size();
        engine.step(dt);
        // Must stay between the step and the swap: the pixels are read from the frame just drawn,
        // and after a swap the back buffer's contents are no longer defined. The size is the one
        // the hook drew with.
        if (want_shot && !shots.empty()) {
            want_shot = false;
            std::error_code ec;
            // An error here is not checked, as write_png fails in turn and its message is logged.
            std::filesystem::create_directories(shots, ec);
            const auto file = screenshot_file(shots);
            std::string error;
            if (engine::write_png(file.string(), size.x, size.y, renderer.read_pixels(size.x, size.y), &error))
                log.message("screenshot " + file.string());
            else
                log.error("screenshot " + file.string() + ": " + error);
        }
        window->swap();
    }
    // Closing the window leaves the loop without the engine having quit, so it is shut down here;
    // after the game's own quit this is skipped.
    if (!engine.has_quit()) engine.shut_down();
    return result;
}

}  // namespace app
