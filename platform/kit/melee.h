#pragma once
// Melee combat: weapons (fists, a bat), the hit boxes that land their blows,
// and the manager on a character that starts attacks and blocks.
//
// An attack is an animation (states tagged "Attack"); its events
// "OpenHitWindow" and "CloseHitWindow" open and close the weapon's hit boxes.
// A hit box is a trigger volume: what enters it while the window is open, and
// is not the attacker itself, is hit once per attack.
//
//   MeleeManager& melee = enemy.add_component<MeleeManager>();
//   melee.unarmed = &add_fists(enemy);
//   melee.weak_attack();                 // a punch; a second one soon after chains
//   melee.set_blocking(true);            // blocked hits cost stamina and less health
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/kit/damage.h"

namespace engine {

class Animator;
class Character;
class Collider;
class MeleeManager;

class MeleeWeapon : public Component {
public:
    std::string attackName = "Punch";   // names the hit effect
    int attackID = 0;                   // the animator's AttackID while it is held
    Damage damage{10};
    float staminaCost = 10;             // per attack
    float staminaRecoveryDelay = 0.5f;
    float defenseRate = 60;             // percent of a blocked hit it takes away
    bool canBlock = true;
    std::vector<Ref<class HitBox>> hitBoxes;

    // The animator states its attacks play (tagged "Attack").
    std::string weak_state = "Punch";
    std::string combo_state = "Punch";    // the second of two quick weak attacks
    std::string strong_state = "Kick";
    float strong_damage_factor = 1.6f;    // a strong attack hits this much harder
    float strong_stamina_factor = 1.5f;   // and costs this much more stamina
    // Seconds from the attack's start, for a character without an animator
    // (or whose attack never reached its state): the window and the end.
    float window_open_time = 0.15f;
    float window_close_time = 0.35f;
    float attack_time = 0.6f;
    // A window that an animation opened closes by itself after this long, so a
    // missed "CloseHitWindow" never leaves the fists live.
    float max_window_time = 0.45f;
};

class HitBox : public Component {
public:
    Ref<MeleeWeapon> weapon;   // the attack object this box belongs to

    // The manager's window is open and this box belongs to its weapon in hand.
    bool can_hit() const;
    MeleeManager* manager() const;

    void on_trigger_enter(Collider& other) override;
    // A target already inside the box when the window opens is hit too.
    void on_trigger_stay(Collider& other) override;
};

class MeleeManager : public Component {
public:
    // Fists when nothing else is held; a bat replaces them.
    Ref<MeleeWeapon> unarmed;
    Ref<MeleeWeapon> held;

    // A weak attack pressed after the first one's window closed, or this soon
    // after it ended, chains into the weapon's combo state (two in a row at most).
    float combo_window = 0.4f;
    // Blocks cover hits from within this angle in front (degrees, full cone).
    float block_angle = 140;
    // Each physics step of an open window also asks the world what overlaps
    // the boxes: a fist that sweeps through a target within one step, or
    // rests in it when the window opens, still lands.
    bool overlap_query = true;
    // Off: a character does not hurt those tagged as it is (enemies crowding
    // round the hero do not punch each other down).
    bool friendly_fire = false;
    std::uint32_t hit_layers = 0xffffffffu;   // which layers the overlap query looks at

    MeleeWeapon* weapon() const;
    int attack_id() const;           // the weapon's AttackID (0 without one)
    bool can_attack() const;         // not already attacking, stamina to spare
    bool attacking() const;          // an attack animation plays
    void weak_attack();
    void strong_attack();
    void set_blocking(bool on);
    bool blocking() const;

    // Puts `w` in hand (null: back to the fists); the fists' boxes stay idle.
    void equip(MeleeWeapon* w);
    bool hit_window_open() const { return window_open_; }
    bool strong_attacking() const { return attacking() && strong_; }
    int combo_step() const { return combo_step_; }   // 1 or 2 while attacking
    // Ends an attack at once (a hit reaction, death).
    void cancel_attack();

    // A hit box reports a contact; lands it if the rules allow.
    void try_hit(HitBox& box, Collider& other);

    void start() override;
    void update() override;
    void fixed_update() override;
    void on_disable() override;

private:
    enum class Phase { Idle, Swing };
    void begin(bool strong, bool chained);
    void open_window();
    void close_window();
    void finish();
    Animator* animator() const;
    Character* character() const;

    Phase phase_ = Phase::Idle;
    bool strong_ = false;
    bool blocking_ = false;
    bool window_open_ = false;
    bool window_used_ = false;      // this attack's window has opened (once per attack)
    bool entered_state_ = false;    // the animator has shown the attack's state
    bool timer_driven_ = false;     // no animator: the weapon's times rule
    bool combo_queued_ = false;
    int combo_step_ = 0;
    int last_step_ = 0;             // the step of the attack that ended last
    float elapsed_ = 0;
    float window_elapsed_ = 0;
    float since_attack_ = 1e9f;
    std::string state_;
    std::vector<Ref<Component>> hit_this_attack_;
    Ref<Animator> animator_;
    bool listening_ = false;
};

// Fists for `character`: a weapon object under it and a trigger sphere on
// each hand bone (or in front of the chest for a character without bones).
MeleeWeapon& add_fists(GameObject& character, int damage = 10);
// A bat in the right hand: a longer box along it; fists stay as they were.
MeleeWeapon& add_bat(GameObject& character, int damage = 25);

}  // namespace engine
