#pragma once
// Checked access to what a scene author sets: a missing object or a short
// array is an authoring fault. It logs one error naming the component and the
// field (once per place, not every frame) and hands back null, so the step
// that needed it is skipped and the game goes on.
//
//   if (GameObject* win = checked(popups, 2, *this, "popups")) win->set_active(true);
//   if (GameObject* hud = checked(HUD, *this, "HUD")) hud->set_active(false);
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/core/component.h"

namespace engine {

namespace detail {
// Logs "<Type> on '<object>': <field>[<index>] <problem>" the first time for that place.
void report_authoring_fault(const Component& owner, std::string_view field, std::ptrdiff_t index,
                            std::string_view problem);
}  // namespace detail

template <class T>
T* checked(const Ref<T>& ref, const Component& owner, std::string_view field) {
    if (T* p = ref.get()) return p;
    detail::report_authoring_fault(owner, field, -1, "is not set");
    return nullptr;
}

template <class T>
T* checked(const std::vector<Ref<T>>& list, std::size_t index, const Component& owner, std::string_view field) {
    if (index >= list.size()) {
        detail::report_authoring_fault(owner, field, static_cast<std::ptrdiff_t>(index),
                                       "is past the end (the list has " + std::to_string(list.size()) + ")");
        return nullptr;
    }
    if (T* p = list[index].get()) return p;
    detail::report_authoring_fault(owner, field, static_cast<std::ptrdiff_t>(index), "is not set");
    return nullptr;
}

// Plain values in a list (numbers, positions): null when the index is out of range.
template <class T>
const T* checked(const std::vector<T>& list, std::size_t index, const Component& owner, std::string_view field) {
    if (index < list.size()) return &list[index];
    detail::report_authoring_fault(owner, field, static_cast<std::ptrdiff_t>(index),
                                   "is past the end (the list has " + std::to_string(list.size()) + ")");
    return nullptr;
}

// Switches an authored object on or off; a missing one is reported once and skipped.
void set_active(const Ref<GameObject>& object, bool on, const Component& owner, std::string_view field);
void set_active(const std::vector<Ref<GameObject>>& list, std::size_t index, bool on, const Component& owner,
                std::string_view field);

// An active scene object looked up by name; a missing one is reported once.
GameObject* checked_find(std::string_view name, const Component& owner);

}  // namespace engine
