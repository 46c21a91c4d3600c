/*
 * Keeps an object's own bookkeeping and delivers messages by name to its components. Each object
 * holds a slot in a shared table from construction to destruction, and hands new components and
 * activation changes to the engine, which runs their lifecycle. Both ways of sending end in
 * deliver, whose result decides whether a debug build logs the message as unanswered.
 */
#include "platform/core/game_object.h"

#include "platform/core/engine.h"

namespace engine {

GameObject::GameObject(Engine& engine, std::string name) : engine_(engine), name_(std::move(name)) {
    id_ = detail::object_slots().add(this);
}

GameObject::~GameObject() { detail::object_slots().remove(id_); }

void GameObject::set_layer(int layer) {
    if (layer < 0 || layer > 31) {
        engine_.log().error("layer " + std::to_string(layer) + " of '" + name_ + "' is outside 0..31");
        return;
    }
    layer_ = layer;
}

void GameObject::set_active(bool active) {
    if (active_self_ == active) return;
    active_self_ = active;
    engine_.activation_changed(*this);
}

void GameObject::attach(std::unique_ptr<Component> c) {
    // Taken before the move, which leaves `c` null; the component stays where it is on the heap
    // when the vector grows.
    Component& ref = *c;
    components_.push_back(std::move(c));
    engine_.register_component(ref, *this);
}

std::vector<Component*> GameObject::components() const {
    std::vector<Component*> out;
    out.reserve(components_.size());
    for (auto& c : components_)
        if (!c->destroyed_) out.push_back(c.get());
    return out;
}

GameObject* GameObject::find_child(std::string_view path) const {
    Transform* t = transform_.find(path);
    return t ? &t->game_object() : nullptr;
}

bool GameObject::deliver(std::string_view name, const Arg& arg) const {
    bool answered = false;
    // A handler may add or remove components: walk a snapshot, skip the removed.
    for (Component* c : components()) {
        // The snapshot already left out destroyed components, so this catches those an earlier
        // handler has just removed.
        if (c->destroyed_ || !c->awoken_) continue;
        if (engine_.operations_of(*c).has(name)) {
            answered = true;
            c->call(name, arg);
        }
    }
    return answered;
}

bool GameObject::deliver_down(std::string_view name, const Arg& arg) const {
    if (!active_in_hierarchy_) return false;
    bool answered = deliver(name, arg);
    const auto children = transform_.children();
    // The recursive call stands left of ||, so a child still gets the message after a sibling has
    // answered.
    for (Transform* child : children) answered = child->game_object().deliver_down(name, arg) || answered;
    return answered;
}

void GameObject::note_unanswered([[maybe_unused]] std::string_view name) const {
#ifndef NDEBUG
    // The key leaves out the object's name, so a second object failing on the same message logs
    // nothing.
    if (engine_.first_time("unanswered message:" + std::string(name)))
        engine_.log().message("message \"" + std::string(name) + "\" sent to '" + name_ +
                              "' has no receiver (said once per message)");
#endif
}

void GameObject::send_message(std::string_view name, const Arg& arg) const {
    if (!active_in_hierarchy_) return;
    if (!deliver(name, arg)) note_unanswered(name);
}

void GameObject::broadcast_message(std::string_view name, const Arg& arg) const {
    if (!active_in_hierarchy_) return;
    if (!deliver_down(name, arg)) note_unanswered(name);
}

// Without the null test, an object with no scene would match a persistent_ that is still null.
bool GameObject::persistent() const { return scene_ && scene_ == engine_.persistent_; }

}  // namespace engine
