#pragma once
// Pictures of a headless run: an offscreen GLES context (SDL's offscreen
// video driver, no display needed) and the game's renderer, drawing the
// engine's state on request or every few seconds into PNG files.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace engine {
class Window;
class Renderer;
}  // namespace engine

namespace app {

class Capture {
public:
    // Null with the reason in `why` when no offscreen context can be made.
    static std::unique_ptr<Capture> open(engine::Engine& engine, std::string& why, int width = 1280, int height = 720);
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // Draws the engine as it stands: RGBA rows top to bottom, of the size given to open().
    std::vector<std::uint8_t> draw(int& width, int& height);
    // Draws and writes the picture; false (with `why`) when the file cannot be written.
    bool shoot(const std::filesystem::path& file, std::string& why);
    // From now on, a picture into `dir` each time `seconds` of real time have passed (shot-0001.png ...).
    void every(double seconds, std::filesystem::path dir);
    int shots() const { return shots_; }

private:
    explicit Capture(engine::Engine& engine);
    void on_frame();

    engine::Engine& engine_;
    std::unique_ptr<engine::Window> window_;
    std::unique_ptr<engine::Renderer> renderer_;
    double interval_ = 0, next_ = 0;
    std::filesystem::path dir_;
    int shots_ = 0, numbered_ = 0;
};

}  // namespace app
