#pragma once
// A list of listeners for one event of a gun, a shooter or a prop: "on shot",
// "on reload", "on broken". Components add to it; whoever owns the event
// raises it. A listener with an owner stops once its owner is destroyed.
//
//   gun.onShot.add([&] { ++shots; });
//   gun.onDestroy.add([](GameObject& g) { ... }, this);
//   onShot.raise();
#include <functional>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace engine {

template <class... Args>
class Listeners {
public:
    void add(std::function<void(Args...)> fn, Component* owner = nullptr) {
        list_.push_back({std::move(fn), Ref<Component>(owner), owner != nullptr});
    }
    // Listeners added while it is raised hear the next one.
    void raise(Args... args) const {
        const auto copy = list_;
        for (const Entry& e : copy)
            if (!e.owned || e.owner) e.fn(args...);
    }
    std::size_t size() const { return list_.size(); }
    void clear() { list_.clear(); }

private:
    struct Entry {
        std::function<void(Args...)> fn;
        Ref<Component> owner;
        bool owned = false;
    };
    std::vector<Entry> list_;
};

}  // namespace engine
