#pragma once
// Ref<T>: a handle to a scene object or a component. It tests false once its
// target has been destroyed, so holding one to something that another part of
// the game destroyed is always safe.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

namespace engine {

class GameObject;
class Component;

namespace detail {

// Process-wide table of live objects and components: slot index + generation.
// A slot's generation moves on when its occupant dies, so old handles miss.
class SlotTable {
public:
    struct Id {
        std::uint32_t index = 0, generation = 0;
    };
    Id add(void* p);
    void remove(Id id);
    void* get(Id id) const {
        if (id.index >= slots_.size()) return nullptr;
        const Slot& s = slots_[id.index];
        return s.generation == id.generation ? s.ptr : nullptr;
    }

private:
    struct Slot {
        void* ptr = nullptr;
        std::uint32_t generation = 1;
    };
    std::vector<Slot> slots_{Slot{}};   // index 0 is never used: a default Ref is empty
    std::vector<std::uint32_t> free_;
};

SlotTable& object_slots();
SlotTable& component_slots();
SlotTable::Id slot_of(const GameObject* p);
SlotTable::Id slot_of(const Component* p);
[[noreturn]] void dead_ref_access(const char* what);
// The readable name of a component's concrete type, for log lines.
std::string type_name(const Component& c);

}  // namespace detail

template <class T>
class Ref {
    static constexpr bool is_object = std::is_same_v<std::remove_const_t<T>, GameObject>;
    static detail::SlotTable& table() {
        return is_object ? detail::object_slots() : detail::component_slots();
    }

public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    // Implicit from a live pointer, so `Ref<Text> label = obj->get_component<Text>();` reads naturally.
    Ref(T* p) {
        if (p) id_ = detail::slot_of(p);
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

    T* get() const {
        if (id_.index == 0) return nullptr;
        void* p = table().get(id_);
        if constexpr (is_object) {
            return static_cast<T*>(p);
        } else {
            return static_cast<T*>(static_cast<Component*>(p));
        }
    }
    explicit operator bool() const { return get() != nullptr; }
    // Using a handle whose target is gone is a programming error, not a game state.
    T* operator->() const {
        T* p = get();
        if (!p) detail::dead_ref_access(is_object ? "GameObject" : "Component");
        return p;
    }
    T& operator*() const { return *operator->(); }

    template <class U>
    bool operator==(const Ref<U>& o) const {
        return get() == o.get();
    }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    bool operator==(const T* p) const { return get() == p; }
    void reset() { id_ = {}; }

private:
    detail::SlotTable::Id id_;
};

}  // namespace engine
