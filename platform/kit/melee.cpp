/*
 * Runs melee attacks from button press to damage. An attack is a swing that begin() starts and
 * finish() or cancel_attack() ends; in between, animator events or the weapon's own times open and
 * close one hit window. Contacts come from the hit boxes' trigger callbacks and from an overlap
 * query in each physics step, and both go through try_hit(), which decides whether the blow
 * counts, applies blocking and deals the damage. The add_ functions build weapons whose boxes ride
 * on the character's bones.
 */
#include "platform/kit/melee.h"

#include <algorithm>
#include <cmath>

#include "platform/anim/animator.h"
#include "platform/anim/humanoid.h"
#include "platform/kit/character.h"
#include "platform/kit/hooks.h"
#include "platform/physics/physics.h"

namespace engine {

// --- HitBox ---------------------------------------------------------------------------

MeleeManager* HitBox::manager() const {
    // The search starts at the weapon, not at the box, so the weapon's object has to sit at or
    // below the manager's character, as add_fists() and add_bat() place it.
    MeleeWeapon* w = weapon.get();
    return w ? w->game_object().get_component_in_parent<MeleeManager>() : nullptr;
}

bool HitBox::can_hit() const {
    MeleeManager* m = manager();
    return m && m->hit_window_open() && m->weapon() == weapon.get();
}

// Contacts are passed on unfiltered, window open or not; try_hit() does the rejecting, and its
// list of receivers already hit makes repeated reports harmless.
void HitBox::on_trigger_enter(Collider& other) {
    if (MeleeManager* m = manager()) m->try_hit(*this, other);
}

void HitBox::on_trigger_stay(Collider& other) {
    if (MeleeManager* m = manager()) m->try_hit(*this, other);
}

// --- MeleeManager -----------------------------------------------------------------------

MeleeWeapon* MeleeManager::weapon() const { return held ? held.get() : unarmed.get(); }
int MeleeManager::attack_id() const { return weapon() ? weapon()->attackID : 0; }

Animator* MeleeManager::animator() const { return animator_.get(); }
Character* MeleeManager::character() const { return get_component<Character>(); }

bool MeleeManager::can_attack() const {
    if (phase_ != Phase::Idle || !weapon()) return false;
    // Stamina only has to be above zero, not cover the cost: with 1 point left a bat swing costing
    // 15 may still start.
    if (Character* c = character(); c && (c->isDead || c->currentStamina <= 0)) return false;
    // Attack states are tagged "Attack", which is not refused here, so finish() can chain a second
    // blow while the animator still shows the first. Land and Roll carry "Action" and do block an
    // attack.
    if (Animator* a = animator()) {
        const AnimatorStateInfo s = a->current_state();
        if (s.is_tag("HitReaction") || s.is_tag("Dead") || s.is_tag("Action")) return false;
    }
    return true;
}

bool MeleeManager::attacking() const { return phase_ != Phase::Idle; }

// A press before the window has closed is dropped: it fails this test, and can_attack() refuses
// during a swing. Requiring step 1 keeps a chain at two blows.
void MeleeManager::weak_attack() {
    // A second weak attack while the first is on its way out chains into it.
    if (phase_ == Phase::Swing && !strong_ && combo_step_ == 1 && window_used_ && !window_open_) {
        combo_queued_ = true;
        return;
    }
    // With the default combo_window of 0.4, a press 0.3 s after a first weak attack plays the
    // combo state, and one after 0.5 s starts a new pair.
    if (!can_attack()) return;
    // Pressed again just after the first ended: still the second of the pair.
    begin(false, last_step_ == 1 && since_attack_ <= combo_window);
}

void MeleeManager::strong_attack() {
    if (!can_attack()) return;
    begin(true, false);
}

// A refused request is stored as false, not remembered, so a block asked for during an attack has
// to be asked for again afterwards.
void MeleeManager::set_blocking(bool on) {
    MeleeWeapon* w = weapon();
    const bool want = on && w && w->canBlock && !attacking() && !(character() && character()->isDead);
    blocking_ = want;
    if (Animator* a = animator(); a && a->has_parameter("IsBlocking")) a->set_bool("IsBlocking", blocking_);
}

bool MeleeManager::blocking() const { return blocking_; }

void MeleeManager::equip(MeleeWeapon* w) {
    // This comes before the swap because the open window and state_ belong to the old weapon's
    // attack.
    if (attacking()) cancel_attack();
    held = w;
    if (Animator* a = animator(); a && a->has_parameter("AttackID")) a->set_int("AttackID", attack_id());
}

void MeleeManager::start() {
    animator_ = get_component<Animator>();
    if (!animator_) animator_ = game_object().get_component_in_children<Animator>();
    // The flag keeps a second start() from adding the listener twice, which the animator would
    // then call twice for each event.
    if (Animator* a = animator(); a && !listening_) {
        listening_ = true;
        a->add_event_listener(
            [this](const AnimatorEvent& ev) {
                // Events from another state are dropped, so a late event of a Punch that is
                // blending out cannot open the window of the Kick that follows it.
                if (phase_ != Phase::Swing || ev.layer != 0 || ev.state != state_) return;
                if (ev.name == "OpenHitWindow") open_window();
                if (ev.name == "CloseHitWindow") close_window();
            },
            this);
        // The weapon may have been assigned straight to `held`, as build_enemy() does, without
        // equip() ever telling the animator.
        if (a->has_parameter("AttackID")) a->set_int("AttackID", attack_id());
    }
}

// Callers check can_attack() first; this only guards against a missing weapon. Everything left
// from the last attack is reset here, including the list of receivers already hit, so a chained
// blow can hurt the same target again.
void MeleeManager::begin(bool strong, bool chained) {
    MeleeWeapon* w = weapon();
    if (!w) return;
    if (blocking_) set_blocking(false);
    phase_ = Phase::Swing;
    strong_ = strong;
    combo_step_ = chained ? 2 : 1;
    combo_queued_ = false;
    window_open_ = window_used_ = entered_state_ = false;
    elapsed_ = window_elapsed_ = 0;
    hit_this_attack_.clear();
    // With fists, a strong attack plays Kick, a chained weak one Kick and a first weak one Punch.
    state_ = strong ? w->strong_state : chained ? w->combo_state : w->weak_state;
    if (Character* c = character())
        c->reduce_stamina(w->staminaCost * (strong ? w->strong_stamina_factor : 1.0f), w->staminaRecoveryDelay);

    Animator* a = animator();
    timer_driven_ = !a;
    if (a) {
        if (a->has_parameter("AttackID")) a->set_int("AttackID", w->attackID);
        // The same state again (a bat's second swing) restarts it outright.
        if (a->current_state().is_name(state_))
            a->play(state_);
        else
            a->cross_fade(state_, 0.08f);
    }
}

// window_used_ stays set after the window closes, so a second "OpenHitWindow" in one attack does
// nothing. It also tells weak_attack() and update() that the blow has been delivered.
void MeleeManager::open_window() {
    if (window_used_ || phase_ != Phase::Swing) return;
    window_open_ = window_used_ = true;
    window_elapsed_ = 0;
}

void MeleeManager::close_window() { window_open_ = false; }

// The phase must be Idle before can_attack() is asked, or the queued blow would be refused. If it
// is refused for another reason, such as spent stamina, the queued press is lost. A strong attack
// records step 0, so no weak attack chains from it.
void MeleeManager::finish() {
    window_open_ = false;
    phase_ = Phase::Idle;
    since_attack_ = 0;
    last_step_ = strong_ ? 0 : combo_step_;
    const bool chain = combo_queued_;
    combo_queued_ = false;
    combo_step_ = 0;
    if (chain && can_attack()) begin(false, true);
}

// Unlike finish(), this drops a queued blow and clears last_step_, so the next weak attack starts
// from the first step.
void MeleeManager::cancel_attack() {
    combo_queued_ = false;
    last_step_ = 0;
    window_open_ = false;
    phase_ = Phase::Idle;
    combo_step_ = 0;
}

void MeleeManager::update() {
    const float dt = time().delta;
    since_attack_ += dt;
    if (phase_ != Phase::Swing) return;
    MeleeWeapon* w = weapon();
    if (!w) {
        cancel_attack();
        return;
    }
    elapsed_ += dt;
    if (window_open_) window_elapsed_ += dt;

    if (Animator* a = animator(); a && !timer_driven_) {
        const AnimatorStateInfo cur = a->current_state();
        const AnimatorStateInfo next = a->next_state();
        // During the cross-fade into the attack its state is still the next one, not the current
        // one, so both are checked.
        const bool in_state = cur.is_name(state_) || (a->is_in_transition() && next.is_name(state_));
        if (in_state) entered_state_ = true;
        // The animator may need a moment to show the state; until it has, being outside it does
        // not count as the end of the attack.
        if (!entered_state_ && elapsed_ > 0.25f) {
            timer_driven_ = true;   // the controller has no such state: run on the weapon's times
        } else if (entered_state_ && !in_state) {
            // finish() may already have begun the chained attack, so update() returns rather than
            // test the new swing with values read for the old one.
            finish();
            return;
        } else if (entered_state_ && cur.is_name(state_) && a->is_in_transition() && window_used_) {
            // Blending out: the blow is over, a chained attack may start.
            if (combo_queued_) {
                finish();
                return;
            }
        }
        if (window_open_ && window_elapsed_ > w->max_window_time) close_window();
    }
    // Not an else branch: an attack that has just switched to timing goes on in the same frame.
    // elapsed_ is kept, so at 0.26 s a punch with the default opening time of 0.15 opens its
    // window at once.
    if (timer_driven_) {
        if (!window_used_ && elapsed_ >= w->window_open_time) open_window();
        if (window_open_ && elapsed_ >= w->window_close_time) close_window();
        if (elapsed_ >= w->attack_time) {
            finish();
            return;
        }
    }
    // Whatever happens to the animation, an attack ends.
    if (elapsed_ > 3.0f) finish();
}

void MeleeManager::fixed_update() {
    if (!window_open_ || !overlap_query) return;
    MeleeWeapon* w = weapon();
    if (!w) return;
    auto& physics = engine().system<PhysicsWorld>();
    for (const Ref<HitBox>& box_ref : w->hitBoxes) {
        HitBox* box = box_ref.get();
        if (!box || !box->is_active_and_enabled()) continue;
        Transform& t = box->transform();
        // A box with neither collider is tested as a sphere of this radius at its own position.
        float radius = 0.15f;
        Vec3 centre = t.position();
        if (auto* s = box->get_component<SphereCollider>()) {
            // The largest axis of the scale is used, so a radius of 0.14 under a scale of (1, 2,
            // 1) is queried as 0.28.
            radius = s->radius * std::max({t.lossy_scale().x, t.lossy_scale().y, t.lossy_scale().z});
            centre = t.transform_point(s->center);
        } else if (auto* b = box->get_component<BoxCollider>()) {
            radius = 0.5f * std::max({b->size.x, b->size.y, b->size.z});
            centre = t.transform_point(b->center);
        }
        for (Collider* c : physics.overlap_sphere(centre, radius, hit_layers, QueryTriggers::Ignore)) {
            try_hit(*box, *c);
            if (!window_open_) return;
        }
    }
}

void MeleeManager::on_disable() {
    // Without this, a swing cut off by disabling would still be under way when the component is
    // enabled again.
    cancel_attack();
    blocking_ = false;
}

// The order matters: cheap refusals come first, and the receiver is recorded before any game code
// runs, so a contact reported from within that code cannot land the same blow again.
void MeleeManager::try_hit(HitBox& box, Collider& other) {
    if (!window_open_ || phase_ != Phase::Swing || other.is_trigger) return;
    MeleeWeapon* w = weapon();
    // While a bat is held, contacts from the fists' boxes end here.
    if (!w || box.weapon.get() != w) return;
    GameObject& me = game_object();
    GameObject& target_body = other.body_object();
    // Never the attacker: not its body, not a limb of it.
    if (&target_body == &me || target_body.transform().is_child_of(me.transform())) return;
    if (&other.game_object() == &me || other.transform().is_child_of(me.transform())) return;
    // Untagged characters are exempt, since sharing "Untagged" does not make them allies.
    if (!friendly_fire && !me.compare_tag("Untagged") && target_body.compare_tag(me.tag())) return;
    // The collider's own object is asked before the whole body, so a receiver found from a limb
    // takes precedence.
    DamageReceiver* receiver = find_damage_receiver(other.game_object());
    if (!receiver) receiver = find_damage_receiver(target_body);
    auto* receiver_component = dynamic_cast<Component*>(receiver);
    if (!receiver_component) return;   // a wall, a prop: nothing to hurt
    // Comparing receivers, not colliders, makes two fists or several limbs that lead to the same
    // receiver count as one hit.
    for (const Ref<Component>& done : hit_this_attack_)
        if (done.get() == receiver_component) return;
    hit_this_attack_.push_back(receiver_component);
    Ref<Component> receiver_ref(receiver_component);
    Ref<GameObject> receiver_object = receiver_component->game_object().ref();
    Ref<MeleeManager> self_ref(this);

    Engine& e = engine();
    if (auto& hook = e.system<KitHooks>().melee_hit_accepted) hook(box, other);
    if (!receiver_ref || !self_ref) return;   // the game's step destroyed one side

    Damage d = w->damage;
    // The change is made on a copy, so the weapon's base damage stays as it was: 10 with a factor
    // of 1.6 gives 16 for this blow.
    if (strong_) d.value = static_cast<int>(std::round(static_cast<float>(d.value) * w->strong_damage_factor));
    d.sender = me.ref();
    d.receiver = receiver_object;
    d.hitPosition = box.transform().position();
    d.attackName = w->attackName;
    d.reaction_id = w->attackID;
    d.recoil_id = w->attackID;

    bool reaction = true;
    GameObject& victim = *receiver_object;
    if (MeleeManager* guard = victim.get_component_in_parent<MeleeManager>(); guard && guard->blocking() &&
                                                                             !d.ignoreDefense) {
        Vec3 to_attacker = me.transform().position() - victim.transform().position();
        to_attacker.y = 0;
        Vec3 facing = victim.transform().forward();
        facing.y = 0;
        // The angle is a full cone, so 140 means 70 degrees to each side, a cosine of about 0.34.
        // An attacker 60 degrees off (0.5) is blocked, one at 90 (0) is not. Height is left out,
        // and a direction too short to normalize counts as covered.
        const float cos_half = std::cos(glm::radians(guard->block_angle * 0.5f));
        const bool covered = glm::length(to_attacker) < 1e-4f || glm::length(facing) < 1e-4f ||
                             glm::dot(glm::normalize(to_attacker), glm::normalize(facing)) >= cos_half;
        if (covered) {
            MeleeWeapon* gw = guard->weapon();
            d.ReduceDamage(gw ? gw->defenseRate : 0);
            // The one blocking pays this stamina, at the rate the attacker's damage sets.
            if (Character* gc = guard->character()) gc->reduce_stamina(d.staminaBlockCost, d.staminaRecoveryDelay);
            reaction = false;
        }
    }

    const Vec3 from = me.transform().position();
    Vec3 dir = d.hitPosition - from;
    dir.y = 0;
    // The effect faces from the hit point back toward the attacker. It is worked out before
    // take_damage(), which may destroy either side.
    const Quat facing_hit = glm::length(dir) > 1e-4f ? quat_look_rotation(-glm::normalize(dir)) : quat_identity();

    receiver->take_damage(d, reaction);
    if (!self_ref) return;
    me.send_message("PlayHitSound");
    if (receiver_object)
        receiver_object->send_message("TriggerHitParticle",
                                      HittEffectInfo(d.hitPosition, facing_hit, d.attackName, receiver_object));
    me.send_message("GamepadVibration", 0.25f);
}

// --- Weapons ------------------------------------------------------------------------

namespace {

Transform* bone_or_null(GameObject& character, HumanBone b) {
    return character.transform().find_deep(human_bone_object_name(b));
}

// The box hangs on the bone and follows the animation, while the weapon stays under the character.
// Both links are needed: try_hit() checks box.weapon, and fixed_update() walks w.hitBoxes. Without
// a bone the box sits at the fallback offset from the character's root.
HitBox& make_box(GameObject& character, MeleeWeapon& w, const char* name, Transform* bone, Vec3 fallback_offset,
                 float radius) {
    Engine& e = character.engine();
    GameObject& o = e.create_object(name, bone ? bone : &character.transform());
    o.transform().set_local_position(bone ? Vec3(0.0f) : fallback_offset);
    auto& s = o.add_component<SphereCollider>();
    s.radius = radius;
    s.is_trigger = true;
    auto& box = o.add_component<HitBox>();
    box.weapon = &w;
    w.hitBoxes.push_back(&box);
    return box;
}

}  // namespace

// The boxes are not tied to particular attacks: during a punch the foot's box is live as well. The
// caller still has to assign the result to MeleeManager::unarmed.
MeleeWeapon& add_fists(GameObject& character, int damage) {
    GameObject& o = character.engine().create_object("Fists", &character.transform());
    auto& w = o.add_component<MeleeWeapon>();
    w.attackName = "Punch";
    w.attackID = 0;
    w.damage = Damage(damage);
    w.damage.attackName = "Punch";
    w.weak_state = "Punch";
    w.combo_state = "Kick";
    w.strong_state = "Kick";
    make_box(character, w, "RightFist", bone_or_null(character, HumanBone::RightHand), {0.15f, 1.3f, 0.55f}, 0.14f);
    make_box(character, w, "LeftFist", bone_or_null(character, HumanBone::LeftHand), {-0.15f, 1.3f, 0.55f}, 0.14f);
    // A kick lands with the right foot.
    if (Transform* foot = bone_or_null(character, HumanBone::RightFoot))
        make_box(character, w, "RightFoot", foot, {}, 0.16f);
    return w;
}

MeleeWeapon& add_bat(GameObject& character, int damage) {
    GameObject& o = character.engine().create_object("Bat", &character.transform());
    auto& w = o.add_component<MeleeWeapon>();
    w.attackName = "Bat";
    w.attackID = 1;
    w.damage = Damage(damage);
    w.damage.attackName = "Bat";
    w.staminaCost = 15;
    w.defenseRate = 80;
    // With one state for every attack, a chained swing finds the animator already in it, and
    // begin() replays it instead of fading.
    w.weak_state = w.combo_state = w.strong_state = "Bat Swing";
    w.window_open_time = 0.2f;
    w.window_close_time = 0.45f;
    w.attack_time = 0.8f;
    Transform* hand = bone_or_null(character, HumanBone::RightHand);
    // Two spheres along the bat, which carries on the line of the forearm
    // (the hand's +x) tipped a little down and in, as the swing holds it;
    // the middle of the bat hits as well as the tip.
    const Vec3 along = glm::normalize(Vec3(0.9f, -0.15f, -0.4f));
    // make_box() leaves the box at the hand's origin, so it is moved out along the bat here;
    // without a hand this repeats the fallback offset.
    make_box(character, w, "BatTip", hand, {0.2f, 1.3f, 1.0f}, 0.14f).transform().set_local_position(
        hand ? along * 0.75f : Vec3(0.2f, 1.3f, 1.0f));
    make_box(character, w, "BatMid", hand, {0.2f, 1.3f, 0.6f}, 0.12f).transform().set_local_position(
        hand ? along * 0.4f : Vec3(0.2f, 1.3f, 0.6f));
    return w;
}

}  // namespace engine
