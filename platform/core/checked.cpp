#include "platform/core/checked.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/core/engine.h"

namespace engine::detail {

std::string type_name(const Component& c) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> s(abi::__cxa_demangle(typeid(c).name(), nullptr, nullptr, &status),
                                             std::free);
    return status == 0 && s ? std::string(s.get()) : std::string(typeid(c).name());
}

void report_authoring_fault(const Component& owner, std::string_view field, std::ptrdiff_t index,
                            std::string_view problem) {
    // One line per place: a frame step that meets the fault every frame says so once.
    std::string key = owner.name() + "/" + type_name(owner) + "/" + std::string(field) + "/" + std::to_string(index);
    if (!owner.engine().first_time(std::move(key))) return;
    std::string place(field);
    if (index >= 0) place += "[" + std::to_string(index) + "]";
    owner.log().error(type_name(owner) + " on '" + owner.name() + "': " + place + " " + std::string(problem));
}

}  // namespace engine::detail
