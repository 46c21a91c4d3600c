#pragma once
// Named operations of a component: what messages, delayed calls and tween
// completions reach by name. A component lists them in operations():
//
//   void operations(OperationTable& t) override {
//       t.add("AdCall", &GamePlayScript::AdCall);
//       t.add("TriggerHitParticle", &vBreakableObject::TriggerHitParticle);   // takes an argument
//   }
#include <any>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {

class Component;
using Arg = std::any;

class OperationTable {
public:
    enum class Result { Called, Missing, WrongArgument };

    template <class T>
    void add(std::string name, void (T::*fn)()) {
        ops_.push_back({std::move(name), [fn](Component& c, const Arg&) {
                            (static_cast<T&>(c).*fn)();
                            return Result::Called;
                        }});
    }
    // An operation with one argument; a message without an argument, or with one
    // of another type, does not call it.
    template <class T, class A>
    void add(std::string name, void (T::*fn)(A)) {
        using V = std::remove_cvref_t<A>;
        ops_.push_back({std::move(name), [fn](Component& c, const Arg& arg) {
                            const V* v = std::any_cast<V>(&arg);
                            if (!v) return Result::WrongArgument;
                            (static_cast<T&>(c).*fn)(*v);
                            return Result::Called;
                        }});
    }

    Result call(Component& c, std::string_view name, const Arg& arg) const;
    bool has(std::string_view name) const;

private:
    struct Op {
        std::string name;
        std::function<Result(Component&, const Arg&)> fn;
    };
    std::vector<Op> ops_;
};

}  // namespace engine
