// Menus by keys and gamepad: which buttons a key can reach, the order Tab
// takes, the nearest button in a direction, and the ring on the focused one.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/input/input.h"
#include "platform/ui/ui.h"

namespace engine::ui {

namespace {

// A stick held over this far moves the focus, first at once, then again
// every kStickRepeat seconds while it stays there.
constexpr float kStickPush = 0.6f;
constexpr float kStickRepeat = 0.28f;
// Buttons whose centres are this close in height share a row (reference pixels).
constexpr float kRowSlack = 24;
// The ring around the focused button: its width and how far it stands out (reference pixels).
constexpr float kRingWidth = 5, kRingGap = 4;
constexpr Vec4 kRingColour{1.0f, 0.84f, 0.1f, 1};

}  // namespace

UiSystem::UiSystem(Engine& engine) : engine_(engine) {
    // After the frame's update, so a menu that opened this frame is already there.
    engine_.add_hook(Phase::Update, [this] { navigate(engine_.input(), engine_.time().unscaled_delta); }, 0, "menu focus");
}

void UiSystem::press(Button& b) {
    if (on_click) on_click(b);
    b.click();
}

bool UiSystem::in_scope(const GameObject& o) const {
    for (const Transform* t = &o.transform(); t; t = t->parent())
        if (auto* scope = t->game_object().get_component<FocusScope>(); scope && scope->is_active_and_enabled())
            return true;
    return false;
}

std::vector<GameObject*> UiSystem::focusable() const {
    struct Entry {
        GameObject* object;
        Vec2 centre;
    };
    std::vector<Entry> found;
    for (const Laid& l : layout(true)) {
        if (l.hidden) continue;
        Button* b = l.object->get_component<Button>();
        if (!b || !b->is_active_and_enabled() || !b->interactable || !in_scope(*l.object)) continue;
        const Vec2 c = on_screen(l).centre();
        if (taker_of(hit_test(c)) != l.object) continue;   // covered: a finger could not press it either
        found.push_back({l.object, c});
    }
    const float slack = kRowSlack * scale();
    std::stable_sort(found.begin(), found.end(), [slack](const Entry& a, const Entry& b) {
        if (std::abs(a.centre.y - b.centre.y) > slack) return a.centre.y < b.centre.y;
        return a.centre.x < b.centre.x;
    });
    std::vector<GameObject*> out;
    out.reserve(found.size());
    for (const Entry& e : found) out.push_back(e.object);
    return out;
}

GameObject* UiSystem::focused() const {
    GameObject* f = focused_.get();
    if (!f) return nullptr;
    const Button* b = f->get_component<Button>();
    if (!b || !b->is_active_and_enabled() || !b->interactable || !in_scope(*f)) return nullptr;
    const auto r = screen_rect(*f);
    return r && taker_of(hit_test(r->centre())) == f ? f : nullptr;
}

void UiSystem::set_focus(GameObject* element) { focused_ = element ? element->ref() : Ref<GameObject>{}; }

void UiSystem::focus_step(int direction) {
    const auto all = focusable();
    if (all.empty()) return;
    const auto at = std::find(all.begin(), all.end(), focused());
    if (at == all.end()) {
        set_focus(direction >= 0 ? all.front() : all.back());
        return;
    }
    const auto n = static_cast<std::ptrdiff_t>(all.size());
    const std::ptrdiff_t i = ((at - all.begin()) + (direction >= 0 ? 1 : n - 1)) % n;
    set_focus(all[static_cast<std::size_t>(i)]);
}

void UiSystem::focus_move(Vec2 direction) {
    const auto all = focusable();
    if (all.empty()) return;
    GameObject* from = focused();
    if (!from) {
        set_focus(all.front());   // the first push only shows where the focus is
        return;
    }
    const Vec2 origin = screen_rect(*from)->centre();
    const Vec2 d = glm::normalize(direction);
    GameObject* best = nullptr;
    float best_score = std::numeric_limits<float>::max();
    for (GameObject* o : all) {
        if (o == from) continue;
        const Vec2 v = screen_rect(*o)->centre() - origin;
        const float along = glm::dot(v, d);
        if (along <= 1) continue;   // not that way
        const float across = std::abs(v.x * d.y - v.y * d.x);
        // Straight ahead beats nearer but far off to the side.
        const float score = along + 2.5f * across;
        if (score < best_score) {
            best_score = score;
            best = o;
        }
    }
    if (best) set_focus(best);
}

bool UiSystem::press_focused() {
    GameObject* f = focused();
    if (!f) return false;
    if (Button* b = f->get_component<Button>()) press(*b);
    return true;
}

void UiSystem::navigate(const Input& input, float real_dt) {
    const bool shift = input.key("LeftShift") || input.key("RightShift");
    auto pressed = [&](const char* key, const char* pad) { return input.key_down(key) || input.button_down(pad); };
    Vec2 dir{0, 0};
    if (pressed("UpArrow", "DPadUp")) dir = {0, -1};
    if (pressed("DownArrow", "DPadDown")) dir = {0, 1};
    if (pressed("LeftArrow", "DPadLeft")) dir = {-1, 0};
    if (pressed("RightArrow", "DPadRight")) dir = {1, 0};

    const Vec2 stick{input.axis("LeftStickX"), input.axis("LeftStickY")};
    if (glm::length(stick) >= kStickPush) {
        stick_repeat_ -= real_dt;
        if (stick_repeat_ <= 0 && dir == Vec2{0, 0}) {
            dir = std::abs(stick.x) > std::abs(stick.y) ? Vec2{stick.x > 0 ? 1.0f : -1.0f, 0}
                                                        : Vec2{0, stick.y > 0 ? 1.0f : -1.0f};
            stick_repeat_ = kStickRepeat;
        }
    } else {
        stick_repeat_ = 0;
    }

    const bool tab = input.key_down("Tab");
    const bool enter = input.key_down("Return") || input.key_down("KeypadEnter") || input.button_down("A");
    if (dir == Vec2{0, 0} && !tab && !enter) return;
    // Nothing to steer (in play): the keys belong to the game.
    if (focusable().empty()) return;
    if (tab) {
        focus_step(shift ? -1 : 1);
    } else if (dir != Vec2{0, 0}) {
        focus_move(dir);
    } else if (enter && !press_focused()) {
        focus_step(1);   // Enter with nothing focused shows the focus first
    }
}

// The ring is four bars around the focused button, drawn over everything.
void add_focus_ring(const Rect& r, float px, std::vector<DrawItem>& items) {
    const float w = kRingWidth * px, g = kRingGap * px;
    const Rect outer{r.x - g - w, r.y - g - w, r.w + 2 * (g + w), r.h + 2 * (g + w)};
    const Rect bars[] = {
        {outer.x, outer.y, outer.w, w},
        {outer.x, outer.y + outer.h - w, outer.w, w},
        {outer.x, outer.y + w, w, outer.h - 2 * w},
        {outer.x + outer.w - w, outer.y + w, w, outer.h - 2 * w},
    };
    for (const Rect& bar : bars) {
        DrawItem item;
        item.rect = bar;
        item.color = kRingColour;
        items.push_back(std::move(item));
    }
}

}  // namespace engine::ui
