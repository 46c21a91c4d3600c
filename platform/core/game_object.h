#pragma once
// GameObject: a named thing in a scene with a transform and components.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/transform.h"

namespace engine {

class Scene;

class GameObject {
public:
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    Engine& engine() const { return engine_; }
    Scene* scene() const { return scene_; }

    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void set_tag(std::string tag) { tag_ = std::move(tag); }
    bool compare_tag(std::string_view tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    void set_layer(int layer);   // 0..31

    bool active_self() const { return active_self_; }
    bool active_in_hierarchy() const { return active_in_hierarchy_; }
    void set_active(bool active);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Ref<GameObject> ref() { return Ref<GameObject>(this); }

    // Adds a component. It is created at once if the object is active (and not
    // inside a scene or prefab being built, where creation waits for the whole).
    template <class T, class... Args>
    T& add_component(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        static_cast<Component&>(ref).steps_ = Component::steps_of<T>();
        attach(std::move(c));
        return ref;
    }
    template <class T>
    T* get_component() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> get_components() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) out.push_back(t);
        return out;
    }
    // This object first, then descendants depth first; inactive ones only if asked.
    template <class T>
    T* get_component_in_children(bool include_inactive = false) const {
        if (!include_inactive && !active_in_hierarchy_) return nullptr;
        if (T* t = get_component<T>()) return t;
        for (Transform* child : transform_.children())
            if (T* t = child->game_object().get_component_in_children<T>(include_inactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> get_components_in_children(bool include_inactive = false) const {
        std::vector<T*> out;
        collect_in_children<T>(out, include_inactive);
        return out;
    }
    template <class T>
    T* get_component_in_parent() const {
        for (const Transform* t = &transform_; t; t = t->parent())
            if (T* c = t->game_object().get_component<T>()) return c;
        return nullptr;
    }
    std::vector<Component*> components() const;
    // Whether any of its components has that step of its own (Component::Step bits).
    bool has_step(std::uint8_t steps) const {
        for (auto& c : components_)
            if ((c->steps_ & steps) && !c->destroyed_) return true;
        return false;
    }

    // Direct child (or path "a/b") by name, active or not.
    GameObject* find_child(std::string_view name_or_path) const;

    // Calls the named operation on every component of this object that has it.
    // Nothing happens when the object is inactive. When no component has it,
    // nothing happens either; a debug build says so once per message name, so a
    // message nobody answers (a typo, a receiver not yet built) is seen.
    void send_message(std::string_view name, const Arg& arg = {}) const;
    // The same for this object and all its active descendants (said once when
    // none of them has it).
    void broadcast_message(std::string_view name, const Arg& arg = {}) const;

    bool destroy_pending() const { return destroy_pending_; }
    bool persistent() const;   // survives scene loads

private:
    friend class Engine;
    friend class Transform;
    friend class Component;
    GameObject(Engine& engine, std::string name);

    void attach(std::unique_ptr<Component> c);
    bool deliver(std::string_view name, const Arg& arg) const;        // whether a component had it
    bool deliver_down(std::string_view name, const Arg& arg) const;   // this object and its descendants
    void note_unanswered(std::string_view name) const;
    template <class T>
    void collect_in_children(std::vector<T*>& out, bool include_inactive) const {
        if (!include_inactive && !active_in_hierarchy_) return;
        for (T* t : get_components<T>()) out.push_back(t);
        for (Transform* child : transform_.children())
            child->game_object().collect_in_children<T>(out, include_inactive);
    }

    Engine& engine_;
    Scene* scene_ = nullptr;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool active_self_ = true;
    bool active_in_hierarchy_ = true;
    bool destroy_pending_ = false;
    Transform transform_{*this};
    std::vector<std::unique_ptr<Component>> components_;
    detail::SlotTable::Id id_;
    std::size_t pool_index_ = 0;   // place in the engine's object list
    friend detail::SlotTable::Id detail::slot_of(const GameObject*);
};

template <class T>
T* Component::get_component() const {
    return owner_->get_component<T>();
}

}  // namespace engine
