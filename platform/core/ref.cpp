/*
 * Hands out and retires the slots that handles point at: add() fills a slot and remove() bumps its
 * generation, so ids copied earlier stop matching even after the slot is reused.
 */
#include "platform/core/ref.h"

#include <cstdio>

#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace engine::detail {

SlotTable::Id SlotTable::add(void* p) {
    std::uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.push_back({});
    }
    slots_[index].ptr = p;
    return {index, slots_[index].generation};
}

void SlotTable::remove(Id id) {
    if (id.index == 0 || id.index >= slots_.size()) return;
    Slot& s = slots_[id.index];
    // A second remove with the same id stops here, so an index cannot enter free_ twice.
    if (s.generation != id.generation) return;
    s.ptr = nullptr;
    // Wrapping skips 0, the generation a default Id carries.
    if (++s.generation == 0) s.generation = 1;
    free_.push_back(id.index);
}

SlotTable& object_slots() {
    static SlotTable t;
    return t;
}
SlotTable& component_slots() {
    static SlotTable t;
    return t;
}

SlotTable::Id slot_of(const GameObject* p) { return p->id_; }
SlotTable::Id slot_of(const Component* p) { return p->id_; }

void dead_ref_access(const char* what) {
    std::fprintf(stderr, "fatal: used a handle to a %s that has been destroyed (test the handle first)\n", what);
    std::fflush(stderr);
    std::abort();
}

}  // namespace engine::detail
