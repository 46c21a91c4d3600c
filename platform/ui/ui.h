#pragma once
// The 2D interface: canvases of rectangles laid out against the screen, images
// (colour, sprite, fill amount, clip rectangle), text labels, buttons and
// sprite collections by name. Nothing here draws: UiSystem turns the active
// interface into a draw list in screen pixels for the renderer, and routes
// fingers (touch, mouse, the headless runner's taps) to buttons and to
// components that take pointers.
//
// Layout works in reference pixels: a screen-space canvas is 720 reference
// pixels high whatever the window, and as wide as the window's shape makes it,
// so anything anchored to an edge or a corner stays there on any phone.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/core/texture.h"

namespace engine {
class Input;
}

namespace engine::ui {

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;   // top-left corner and size; y grows downwards
    bool contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x <= x + w && p.y <= y + h; }
    Vec2 centre() const { return {x + w * 0.5f, y + h * 0.5f}; }
    bool operator==(const Rect&) const = default;
};

// A picture cut from a texture. uv is (u0, v0, u1, v1) with v0 at the top row.
struct Sprite {
    std::string name;
    std::shared_ptr<const Texture> texture;   // none: a flat colour
    Vec4 uv{0, 0, 1, 1};
    Vec2 pivot{0.5f, 0.5f};
    float pixels_per_unit = 100;
    // Texture pixels kept unstretched at each edge (left, top, right, bottom)
    // when an image draws the sprite sliced: rounded corners stay round.
    Vec4 border{0, 0, 0, 0};

    // The whole texture as one sprite.
    static Sprite whole(std::shared_ptr<const Texture> texture, std::string name, float pixels_per_unit = 100);
    Vec2 size_px() const;
};

// Sprites chosen by name, shared by every image that shows one of them.
class SpriteCollection {
public:
    explicit SpriteCollection(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    void add(Sprite sprite);
    const Sprite* find(std::string_view sprite_name) const;
    const std::vector<Sprite>& sprites() const { return sprites_; }

private:
    std::string name_;
    std::vector<Sprite> sprites_;
};

enum class RenderMode { ScreenSpace, WorldSpace };

// The root of an interface. Screen-space canvases are drawn over the 3D view
// in sort_order; world-space ones sit in the scene (bars over heads).
class Canvas : public Component {
public:
    RenderMode render_mode = RenderMode::ScreenSpace;
    int sort_order = 0;
    float reference_height = 720;   // screen-space: how many reference pixels the window is high
    Vec2 world_size{100, 20};       // world-space: the canvas's size in its own pixels
    float world_scale = 0.01f;      // world-space: scene units per canvas pixel

    void on_enable() override;
    void on_disable() override;
};

// Where an element sits inside its parent's rectangle. Anchors and pivot are
// fractions of the parent (0,0 top-left, 1,1 bottom-right); position moves
// the pivot from the anchor point, and size adds to the anchors' span.
class UiRect : public Component {
public:
    Vec2 anchor_min{0.5f, 0.5f};
    Vec2 anchor_max{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 position{0, 0};   // reference pixels
    Vec2 size{100, 100};   // reference pixels
    // Drawing order inside its canvas: higher is drawn later (on top); equal
    // orders keep the hierarchy's order.
    int order = 0;
    // Takes fingers only inside the ellipse its rectangle bounds: a round
    // button lets a finger in its rectangle's corners through to whatever
    // lies under them (a neighbour's circle, the look area).
    bool round = false;

    // Stretch over the whole parent.
    void fill_parent() {
        anchor_min = {0, 0};
        anchor_max = {1, 1};
        size = {0, 0};
        position = {0, 0};
    }
};

enum class FillMethod { None, Horizontal, Vertical, Radial360 };

class Image : public Component {
public:
    Vec4 color{1, 1, 1, 1};
    bool raycast_target = true;   // blocks and takes taps
    FillMethod fill_method = FillMethod::None;
    bool fill_from_end = false;   // horizontal: from the right; vertical: from the top
    bool preserve_aspect = false;
    // Nine pieces: the sprite's border drawn at its own size (in reference
    // pixels), the middle stretched. Needs a sprite with a border.
    bool sliced = false;
    float slice_scale = 1;   // how big the border looks: 0.5 halves the corners

    const std::optional<Sprite>& sprite() const { return sprite_; }
    void set_sprite(Sprite sprite) { sprite_ = std::move(sprite); }
    void clear_sprite() { sprite_.reset(); }
    // The named sprite of `collection` (or of the image's own collection).
    // An unknown name logs one error and keeps the current sprite.
    bool set_sprite(std::string_view sprite_name);
    std::shared_ptr<const SpriteCollection> collection;
    std::string sprite_name() const { return sprite_ ? sprite_->name : std::string{}; }

    float fill_amount() const { return fill_amount_; }
    void set_fill_amount(float amount);   // clamped to 0..1

    // The visible part of the image as fractions of its own rectangle
    // (x, y, width, height), clamped to 0..1: (0, 0, 0.4, 1) shows its left 40 %.
    Rect clip() const { return clip_; }
    void set_clip(Rect fraction);

private:
    std::optional<Sprite> sprite_;
    float fill_amount_ = 1;
    Rect clip_{0, 0, 1, 1};
};

enum class Align { TopLeft, Top, TopRight, Left, Centre, Right, BottomLeft, Bottom, BottomRight };

class Text : public Component {
public:
    std::string text;
    float font_px = 32;   // reference pixels
    Vec4 color{0.1f, 0.1f, 0.15f, 1};
    Align align = Align::Centre;
    bool bold = true;
    bool raycast_target = false;
};

// A press that ends on the same button while it is interactable clicks it.
class Button : public Component {
public:
    bool interactable = true;
    // Multiplied into the colour of the button's own image.
    Vec4 normal_tint{1, 1, 1, 1};
    Vec4 pressed_tint{0.72f, 0.72f, 0.78f, 1};
    Vec4 disabled_tint{0.62f, 0.62f, 0.62f, 0.55f};
    // Whether it looks switched off while not interactable (tinted and drawn
    // grey); false: drawn as it is, for pieces that are shown but not pressed yet.
    bool disabled_look = true;

    void add_listener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
    // A handler of a component, called only while that component lives.
    template <class T>
    void bind(T& target, void (T::*handler)()) {
        add_listener([ref = target.template self<T>(), handler] {
            if (T* t = ref.get()) (t->*handler)();
        });
    }
    template <class T, class A>
    void bind(T& target, void (T::*handler)(A), A argument) {
        add_listener([ref = target.template self<T>(), handler, argument] {
            if (T* t = ref.get()) (t->*handler)(argument);
        });
    }
    // Runs the listeners as a click does (the caller checked interactable).
    void click();
    std::size_t listener_count() const { return listeners_.size(); }

    bool pressed() const { return pressed_; }

private:
    friend class UiSystem;
    std::vector<std::function<void()>> listeners_;
    bool pressed_ = false;
};

// Marks a menu: the buttons under it can be reached with keys and a gamepad
// (arrows, d-pad, stick, Tab; Enter or A presses). Where no menu is up (in
// play) those keys are left to the game.
class FocusScope : public Component {};

// A finger on an element of the interface.
struct PointerEvent {
    int finger = 0;
    Vec2 position;        // screen pixels
    Vec2 delta;           // since the last event of this finger
    Rect rect;            // the element's rectangle on screen
    float pixels_per_reference = 1;
};

// A component on an element with a UiRect that takes fingers itself (touch
// sticks, look areas). on_pointer_down returns false to let the finger pass.
class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    virtual bool on_pointer_down(const PointerEvent&) { return true; }
    virtual void on_pointer_drag(const PointerEvent&) {}
    virtual void on_pointer_up(const PointerEvent&) {}
    // A backdrop (the free screen that turns the view) takes fingers for
    // dragging, but a mouse click on it is still a click into the game.
    virtual bool is_backdrop() const { return false; }
};

enum class DrawKind { Quad, RadialQuad, Text };

struct DrawItem {
    DrawKind kind = DrawKind::Quad;
    Rect rect;                                  // screen pixels (world-space: canvas pixels)
    float angle = 0;                            // radians, clockwise on screen, about the rect's centre
    Vec4 color{1, 1, 1, 1};
    std::shared_ptr<const Texture> texture;     // none: flat colour
    Vec4 uv{0, 0, 1, 1};
    std::optional<Rect> clip;                   // scissor, screen pixels
    float fill = 1;                             // RadialQuad: the part of the turn shown, clockwise from the top
    std::string text;
    float font_px = 0;                          // screen pixels
    Align align = Align::Centre;
    bool bold = true;
    std::optional<Mat4> world;                  // world-space canvases: canvas pixels to scene units
    const GameObject* source = nullptr;         // for tests and tools
};

class UiSystem : public EngineSystem {
public:
    explicit UiSystem(Engine& engine);

    // The window in pixels (the headless default is 1280×720).
    void set_screen(int width, int height);
    Vec2 screen() const { return screen_; }
    // Screen pixels per reference pixel for screen-space canvases.
    float scale() const { return screen_.y / 720.0f; }

    // Everything the interface shows this frame, in drawing order.
    std::vector<DrawItem> draw_list() const;
    // The element's rectangle on screen (screen-space canvases only).
    std::optional<Rect> screen_rect(const GameObject& element) const;
    // What a finger at `p` would touch: the topmost element that takes taps.
    GameObject* hit_test(Vec2 p) const;

    // Fingers. Each returns true when the interface took the finger.
    bool pointer_down(int finger, Vec2 p);
    bool pointer_move(int finger, Vec2 p);
    bool pointer_up(int finger, Vec2 p);
    // The finger is held by a backdrop rather than a control.
    bool on_backdrop(int finger) const;
    // A finger that presses and lets go at the centre of a named element, as
    // a player would: it reaches the button only if nothing covers it. Returns
    // the button that clicked, or none.
    Button* tap(GameObject& element);
    // Fingers lost (focus lost, scene change): presses end without clicks.
    void cancel_pointers();

    // Heard on every click, before the button's own listeners (the click sound).
    std::function<void(Button&)> on_click;
    // Clicks a button as a finger or a key does: the sound, then its listeners.
    void press(Button& b);

    // --- Keys and gamepad in menus -------------------------------------------------
    // The buttons a key can reach now: active, interactable, under a FocusScope
    // and not covered at their centre, in reading order (rows top to bottom,
    // left to right in a row).
    std::vector<GameObject*> focusable() const;
    // The focused button (none until a key or the pad moves in a menu); it is
    // drawn with a ring. A finger on the screen hides the ring again.
    GameObject* focused() const;
    void set_focus(GameObject* element);
    // Next (+1) or previous (-1) in reading order, going round.
    void focus_step(int direction);
    // The nearest button in that screen direction (x right, y down); stays put
    // when there is none that way.
    void focus_move(Vec2 direction);
    // Clicks the focused button; false when none is focused.
    bool press_focused();
    // Reads this frame's keys and pad (the engine calls it every frame).
    void navigate(const Input& input, float real_dt);

private:
    // A 2D similarity placed on screen: p_screen = origin + R(angle) * (scale * p_local).
    struct Frame {
        Vec2 origin{0, 0};
        Vec2 scale{1, 1};
        float angle = 0;
        Vec2 apply(Vec2 p) const;
        Vec2 unapply(Vec2 p) const;
    };
    struct Laid {
        GameObject* object;
        Rect local;          // in the frame's coordinates
        Frame frame;
        int canvas_order;
        std::size_t canvas_sequence;
        int order;
        std::size_t sequence;
        const Canvas* canvas;
        bool hidden;         // scaled to nothing
    };
    static Rect on_screen(const Laid& l, float* angle = nullptr);
    static bool contains(const Laid& l, Vec2 p);
    struct Finger {
        int id;
        Ref<GameObject> target;
        Vec2 last;
    };
    std::vector<Laid> layout(bool screen_space_only) const;
    void lay_out(GameObject& o, const Rect& parent, const Frame& frame, float px, int order, Laid base,
                 std::vector<Laid>& out) const;
    GameObject* taker_of(GameObject* hit) const;
    void slice(const Laid& l, const Rect& local, const Rect& visible, const Sprite& sprite, float scale, Vec4 color,
               const std::optional<Mat4>& world, std::vector<DrawItem>& items) const;
    Finger* finger(int id);

    bool in_scope(const GameObject& o) const;

    // The live canvases, kept as they come and go: finding them by walking
    // every object of the world each frame cost more than laying them out.
    friend class Canvas;
    std::vector<Canvas*> canvases_;
    // The live canvases in the hierarchy's order, depth first (the
    // persistent objects' last), as a walk over the active objects meets them.
    std::vector<Canvas*> canvases_in_order() const;

    Engine& engine_;
    Vec2 screen_{1280, 720};
    std::vector<Finger> fingers_;
    Ref<GameObject> focused_;
    float stick_repeat_ = 0;   // seconds until a held stick moves the focus again
};

// Shorthands for scene builders.
UiRect& rect_of(GameObject& o);

}  // namespace engine::ui
