/*
 * Each bar looks up its character once in start and keeps a reference; update then reads that
 * character and writes a fraction into the image on the bar's own object. Both health bars share
 * watch_health, which schedules the loss by the name "gameLose", so each of the two classes has to
 * register that name in operations. The stamina bar only displays.
 */
#include "actors/health_bars.h"

#include "flow/GamePlayScript.h"
#include "platform/core/checked.h"
#include "platform/ui/ui.h"

using namespace engine;

namespace {

Character* character_on(const Ref<GameObject>& object, const Component& owner, std::string_view field) {
    GameObject* o = checked(object, owner, field);
    if (!o) return nullptr;
    if (auto* c = o->get_component<Character>()) return c;
    detail::report_authoring_fault(owner, field, -1, "has no character component");
    return nullptr;
}

void set_fill(const Component& bar, float fraction) {
    if (auto* image = bar.get_component<ui::Image>()) image->set_fill_amount(fraction);
}

// Both health bars: the bar shows what is left; at 0 or below the failure
// starts once and the bar stays empty.
void watch_health(Component& bar, Character* who, bool& once) {
    if (!who) return;
    const float h = who->currentHealth;
    // Health of 30 out of 120 fills 0.25 of the bar; a maximum of 0 gives an empty bar instead of
    // a division by zero.
    if (h >= 0) set_fill(bar, who->maxHealth > 0 ? h / who->maxHealth : 0.0f);
    if (h > 0 || once) return;
    // Set before the loss is scheduled, so the frames that follow with health still at 0 return
    // above and don't queue gameLose again.
    once = true;
    set_fill(bar, 0);
    if (GamePlayScript* play = GamePlayScript::Static.get()) play->ColorChangeToZero();
    bar.invoke("gameLose", 3.0);
}

void lose(const char* why) {
    if (GamePlayScript* play = GamePlayScript::Static.get()) {
        play->set_fail_reason(why);
        play->LevelFail();
    }
}

}  // namespace

void healthController::start() { m_Player_health = character_on(Player, *this, "Player"); }
void healthController::update() { watch_health(*this, m_Player_health.get(), once); }
void healthController::gameLose() { lose(GamePlayScript::kOutOfHealth); }
void healthController::operations(OperationTable& t) { t.add("gameLose", &healthController::gameLose); }

void companionHealthController::start() { m_Companion_health = character_on(companion, *this, "companion"); }
void companionHealthController::update() { watch_health(*this, m_Companion_health.get(), once); }
void companionHealthController::gameLose() { lose("Tom was hurt too badly to go on."); }
void companionHealthController::operations(OperationTable& t) {
    t.add("gameLose", &companionHealthController::gameLose);
}

void staminaController::start() { m_Player_stamina = character_on(Player, *this, "Player"); }
void staminaController::update() {
    if (Character* c = m_Player_stamina.get()) set_fill(*this, c->maxStamina > 0 ? c->currentStamina / c->maxStamina : 0.0f);
}
