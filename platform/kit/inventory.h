#pragma once
// What the hero carries: items with attributes (a gun's loaded cartridges, its
// damage), the equipment interface a held thing answers, and the ammunition
// reserves by identifier that reloads draw from and pickups fill.
//
//   Item& pistol = inventory.add_item("Pistol", 1);
//   pistol.set(ItemAttribute::AmmoCount, 12);
//   pistol.set(ItemAttribute::Damage, 35);
//   inventory.equip(pistol, gun);        // the gun hears OnEquip(&pistol)
//
//   AmmoManager& ammo = hero.add_component<AmmoManager>();
//   ammo.ammos.push_back({"Pistol", 1, 36});
//   if (Ammo* a = ammo.find(1)) a->count -= 6;
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace engine {

enum class ItemAttribute { AmmoCount, Damage, StaminaCost, DefenseRate };

// The name an attribute goes by in authored item lists ("AmmoCount", "Damage" ...).
const char* item_attribute_name(ItemAttribute kind);

struct ItemAttributeValue {
    ItemAttribute kind;
    int value = 0;
};

struct Item {
    std::string name;
    int id = 0;
    std::vector<ItemAttributeValue> attributes;

    bool has(ItemAttribute kind) const { return find(kind) != nullptr; }
    // The attribute's value, or nothing when the item lacks it.
    std::optional<int> get(ItemAttribute kind) const;
    // Adds the attribute when the item lacks it.
    void set(ItemAttribute kind, int value);
    // Changes an attribute the item has; false (and nothing changes) when it lacks it.
    bool add(ItemAttribute kind, int delta);
    // By authored name ("Damage"), as content lists it.
    const ItemAttributeValue* find_by_name(std::string_view name) const;

private:
    const ItemAttributeValue* find(ItemAttribute kind) const;
};

// What a thing in hand answers when the inventory puts it there or takes it away.
class Equipment {
public:
    virtual ~Equipment() = default;
    virtual void OnEquip(Item* item) = 0;
    virtual void OnUnequip(Item* item) = 0;
};

class Inventory : public Component {
public:
    // A deque: the item in hand keeps its place while others are added.
    std::deque<Item> items;

    Item& add_item(std::string name, int id);
    Item* find_item(int id);
    // Hands `item` to `equipment` (which hears OnEquip); whatever was in hand hears OnUnequip.
    void equip(Item& item, Equipment& equipment);
    void unequip();
    Item* equipped_item() { return equipped_ ? find_item(*equipped_) : nullptr; }

private:
    std::optional<int> equipped_;
    Equipment* equipment_ = nullptr;
    Ref<Component> equipment_owner_;
    bool equipment_is_component_ = false;
};

// One reserve: the weapon it is named for, the ammunition identifier guns draw
// by, and the count.
struct Ammo {
    std::string weaponName;
    int ammoID = 0;
    int count = 0;
};

class AmmoManager : public Component {
public:
    std::vector<Ammo> ammos;

    // The first reserve with that identifier, or null.
    Ammo* find(int ammo_id);
    Ammo* find_by_weapon(std::string_view weapon_name);
    // Counts of every identifier added up again (after a pickup changed an entry).
    void UpdateTotalAmmo();
    // The total for an identifier, as of the last UpdateTotalAmmo.
    int total(int ammo_id) const;

private:
    std::vector<std::pair<int, int>> totals_;
};

}  // namespace engine
