#pragma once
// The game's window with an OpenGL ES 3.0 context, on SDL2. With
// SDL_VIDEODRIVER=offscreen the same code gives a real context and no window
// on screen, for screenshots and tests on machines without a display.
#include <memory>
#include <string>

#include <glm/vec2.hpp>

struct SDL_Window;

namespace engine {

struct WindowOptions {
    std::string title = "School Hero";
    int width = 1280, height = 720;
    bool resizable = true;
    bool vsync = true;
};

class Window {
public:
    // Null with the reason in `why` when there is no video device or no GLES 3 context.
    static std::unique_ptr<Window> open(const WindowOptions& options, std::string& why);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* sdl() const { return window_; }
    // Pixels to draw into (larger than the window's size on high-density screens).
    glm::ivec2 drawable_size() const;
    void swap();
    void toggle_fullscreen();
    bool fullscreen() const;
    bool minimized() const;
    // The driver in use ("x11", "wayland", "offscreen").
    std::string driver() const;
    // The GL_RENDERER and GL_VERSION strings, for the log.
    std::string gl_description() const;

private:
    Window() = default;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace engine
