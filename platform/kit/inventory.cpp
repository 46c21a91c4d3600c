/*
 * Keeps items with their attributes, tracks which one is in hand, and adds up ammunition reserves.
 * Equipping records an item id and the equipment that answers for it, and tells that equipment
 * about each change. Ammunition totals are a cached sum, current only after UpdateTotalAmmo has
 * run.
 */
#include "platform/kit/inventory.h"

#include <algorithm>

namespace engine {

// find_by_name compares against these exact strings, so changing one breaks lookups by that name.
// A value outside the enum gives an empty string.
const char* item_attribute_name(ItemAttribute kind) {
    switch (kind) {
        case ItemAttribute::AmmoCount: return "AmmoCount";
        case ItemAttribute::Damage: return "Damage";
        case ItemAttribute::StaminaCost: return "StaminaCost";
        case ItemAttribute::DefenseRate: return "DefenseRate";
    }
    return "";
}

const ItemAttributeValue* Item::find(ItemAttribute kind) const {
    for (const ItemAttributeValue& a : attributes)
        if (a.kind == kind) return &a;
    return nullptr;
}

const ItemAttributeValue* Item::find_by_name(std::string_view wanted) const {
    for (const ItemAttributeValue& a : attributes)
        if (wanted == item_attribute_name(a.kind)) return &a;
    return nullptr;
}

std::optional<int> Item::get(ItemAttribute kind) const {
    if (const ItemAttributeValue* a = find(kind)) return a->value;
    return std::nullopt;
}

void Item::set(ItemAttribute kind, int value) {
    for (ItemAttributeValue& a : attributes)
        if (a.kind == kind) {
            a.value = value;
            return;
        }
    attributes.push_back({kind, value});
}

// The sum is not clamped: adding -1 to 12 leaves 11, and adding -1 to 0 leaves -1.
bool Item::add(ItemAttribute kind, int delta) {
    for (ItemAttributeValue& a : attributes)
        if (a.kind == kind) {
            a.value += delta;
            return true;
        }
    return false;
}

Item& Inventory::add_item(std::string name, int id) {
    items.push_back({std::move(name), id, {}});
    return items.back();
}

Item* Inventory::find_item(int id) {
    for (Item& i : items)
        if (i.id == id) return &i;
    return nullptr;
}

void Inventory::equip(Item& item, Equipment& equipment) {
    // Runs first so that the old equipment hears OnUnequip while its own item is still the
    // equipped one.
    unequip();
    // The id is kept rather than a pointer, and lookups return the first match, so ids need to be
    // unique.
    equipped_ = item.id;
    equipment_ = &equipment;
    // Equipment that is also a Component can be tracked through a Ref. For other kinds this stays
    // empty and the raw pointer is used, so such an object must outlive its time in hand.
    equipment_owner_ = dynamic_cast<Component*>(&equipment);
    equipment_is_component_ = equipment_owner_.get() != nullptr;
    // Called last, so a callback that asks for equipped_item() already finds the new item.
    equipment.OnEquip(&item);
}

void Inventory::unequip() {
    // The thing in hand may have been destroyed meanwhile: then nobody hears it.
    if (equipment_ && (!equipment_is_component_ || equipment_owner_)) equipment_->OnUnequip(equipped_item());
    equipment_ = nullptr;
    equipment_owner_.reset();
    equipped_.reset();
}

// The pointer leads into a vector; adding or removing reserves can invalidate it, so don't store
// it.
Ammo* AmmoManager::find(int ammo_id) {
    for (Ammo& a : ammos)
        if (a.ammoID == ammo_id) return &a;
    return nullptr;
}

Ammo* AmmoManager::find_by_weapon(std::string_view weapon_name) {
    for (Ammo& a : ammos)
        if (a.weaponName == weapon_name) return &a;
    return nullptr;
}

// Reserves sharing an id are merged: entries of 36 and 12 for id 1 give one total of 48.
void AmmoManager::UpdateTotalAmmo() {
    totals_.clear();
    for (const Ammo& a : ammos) {
        auto it = std::find_if(totals_.begin(), totals_.end(), [&](const auto& t) { return t.first == a.ammoID; });
        if (it == totals_.end())
            totals_.emplace_back(a.ammoID, a.count);
        else
            it->second += a.count;
    }
}

int AmmoManager::total(int ammo_id) const {
    for (const auto& t : totals_)
        if (t.first == ammo_id) return t.second;
    return 0;
}

}  // namespace engine
