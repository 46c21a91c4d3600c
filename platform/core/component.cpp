/*
 * Carries a component's requests to the object and engine it belongs to: timed work goes to the
 * scheduler, named calls to the operation table of its type, and changes of enabled state or order
 * to the engine's lifecycle code. The services and timed calls need engine_, which
 * Engine::register_component sets, so they cannot be used in a constructor; set_enabled and
 * set_execution_order only store the value at that point.
 */
#include "platform/core/component.h"

#include "platform/core/engine.h"
#include "platform/core/scheduler.h"

namespace engine {

using detail::type_name;

// Normally the engine has already retired the slot; this covers a component
// freed some other way, so that no handle can reach freed memory.
Component::~Component() { detail::component_slots().remove(id_); }

Transform& Component::transform() const { return owner_->transform(); }
Engine& Component::engine() const { return *engine_; }
const std::string& Component::name() const { return owner_->name(); }

void Component::set_enabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (!owner_ || destroyed_) return;
    Engine& e = engine();
    if (on) {
        // A component that has not awoken yet is left to the engine, which reads enabled_ when it
        // wakes it. Enabling it here would run awake before the rest of a scene or prefab is
        // built.
        if (owner_->active_in_hierarchy() && awoken_) e.enable(*this);
    } else {
        // Passing false leaves its routines running; switching the whole object off stops them.
        e.disable(*this, false);
    }
}

void Component::set_execution_order(int order) {
    if (order_ == order) return;
    if (!owner_) {
        order_ = order;
        return;
    }
    // The engine's list is sorted by order, so it must find the old entry before the value
    // changes.
    engine().reorder(*this, order);
}

RoutineId Component::start_routine(Routine routine, std::string name) {
    return engine().scheduler().start(*this, std::move(routine), std::move(name));
}
void Component::stop_routine(std::string_view name) { engine().scheduler().stop_named(*this, name); }
void Component::stop_routine(RoutineId id) { engine().scheduler().stop(id); }
void Component::stop_all_routines() { engine().scheduler().stop_all_of(*this); }
std::size_t Component::running_routines() const { return engine().scheduler().count_owned_by(*this); }

void Component::invoke(std::string_view operation, double seconds) {
    // -1 marks a call that does not repeat; invoke_repeating passes only intervals above 0.
    engine().scheduler().invoke(*this, operation, seconds, -1);
}
void Component::invoke_repeating(std::string_view operation, double delay, double interval) {
    // Written as a negation so that NaN is refused along with 0 and negatives.
    if (!(interval > 0)) {
        log().error("invoke_repeating of '" + std::string(operation) + "' on '" + name() +
                    "' needs an interval above 0");
        return;
    }
    engine().scheduler().invoke(*this, operation, delay, interval);
}
void Component::cancel_invoke(std::string_view operation) { engine().scheduler().cancel_invoke(*this, operation); }
void Component::cancel_invoke() { engine().scheduler().cancel_invoke(*this, {}); }
bool Component::is_invoking(std::string_view operation) const {
    return engine().scheduler().is_invoking(*this, operation);
}

bool Component::call(std::string_view operation, const Arg& arg) {
    using R = OperationTable::Result;
    switch (engine().operations_of(*this).call(*this, operation, arg)) {
        case R::Called: return true;
        case R::Missing:
            log().error(type_name(*this) + " on '" + name() + "' has no operation '" + std::string(operation) + "'");
            return false;
        case R::WrongArgument:
            log().error(type_name(*this) + " on '" + name() + "': operation '" + std::string(operation) +
                        "' got no argument or one of the wrong type");
            return false;
    }
    return false;
}

void Component::send_message(std::string_view name_, const Arg& arg) const { owner_->send_message(name_, arg); }

const Time& Component::time() const { return engine().time(); }
const Services& Component::services() const { return engine().services(); }
Log& Component::log() const { return engine().log(); }
Input& Component::input() const { return engine().input(); }
Random& Component::random() const { return engine().random(); }

}  // namespace engine
