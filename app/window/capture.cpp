/*
 * Draws the engine's state into an offscreen window and saves it as PNG files. open() ties window,
 * renderer and engine together and adds a Render hook; on_frame() runs from that hook and, once
 * every() has set an interval, calls shoot() when a picture is due. shoot() can also be called
 * directly, and both ways go through draw().
 */
#include "app/window/capture.h"

#include <cstdio>
#include <cstdlib>

#include "app/window/glue.h"
#include "platform/render/image_file.h"
#include "platform/render/renderer.h"
#include "platform/render/ui_overlay.h"
#include "platform/render/window.h"

namespace app {

std::unique_ptr<Capture> Capture::open(engine::Engine& engine, std::string& why, int width, int height) {
    // Pictures only: never a window on someone's screen, whatever display there is.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // The constructor is private, which std::make_unique cannot reach, hence the plain new.
    std::unique_ptr<Capture> c(new Capture(engine));
    c->window_ = engine::Window::open({"School Hero", width, height, false, false}, why);
    if (!c->window_) return nullptr;
    c->renderer_ = std::make_unique<engine::Renderer>(engine.log());
    engine::add_ui_overlay(*c->renderer_, engine::load_ui_fonts(engine.log()));
    give_cameras(engine);
    // The hook holds a bare pointer, so the Capture must stay alive for as long as the engine runs
    // its Render phase.
    engine.add_hook(engine::Phase::Render, [raw = c.get()] { raw->on_frame(); }, 1000);
    return c;
}

Capture::Capture(engine::Engine& engine) : engine_(engine) {}
// Defined here because the header only declares Window and Renderer, and unique_ptr needs the full
// types to delete them. The renderer goes first, being declared after the window whose context it
// uses.
Capture::~Capture() = default;

std::vector<std::uint8_t> Capture::draw(int& width, int& height) {
    const glm::ivec2 size = window_->drawable_size();
    width = size.x;
    height = size.y;
    renderer_->render(engine_, size.x, size.y);
    return renderer_->read_pixels(size.x, size.y);
}

bool Capture::shoot(const std::filesystem::path& file, std::string& why) {
    int w = 0, h = 0;
    const auto pixels = draw(w, h);
    std::error_code ec;
    // A failure to make the folder is not looked at here; write_png then fails and gives the
    // reason.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    if (!engine::write_png(file.string(), w, h, pixels, &why)) return false;
    ++shots_;
    return true;
}

void Capture::every(double seconds, std::filesystem::path dir) {
    interval_ = seconds;
    // Due at once: with 2 seconds asked for at time 10, pictures fall due at 10, 12, 14.
    next_ = engine_.time().real_time;
    dir_ = std::move(dir);
}

void Capture::on_frame() {
    // An interval of zero or less means every() is off. The tiny margin keeps rounding in the
    // summed times from pushing a picture to the next frame.
    if (interval_ <= 0 || engine_.time().real_time + 1e-9 < next_) return;
    // Steps from the due time, not from now, so lateness does not add up; after a long frame the
    // missed pictures follow one per frame.
    next_ += interval_;
    char name[32];
    // numbered_ rises even when the write fails, unlike shots_, so a failed picture leaves a gap
    // in the names.
    std::snprintf(name, sizeof name, "shot-%04d.png", ++numbered_);
    std::string why;
    if (!shoot(dir_ / name, why)) engine_.log().error("screenshot '" + (dir_ / name).string() + "': " + why);
}

}  // namespace app
