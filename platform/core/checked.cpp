/*
 * Turns a missing scene object or list entry into one logged error and a skipped step. The
 * set_active overloads fetch through the checked templates, which call report_authoring_fault on a
 * miss and return null; checked_find does the same for a lookup by name. The engine remembers
 * which faults it has been told of, so repeats stay quiet.
 */
#include "platform/core/checked.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/core/engine.h"

namespace engine::detail {

std::string type_name(const Component& c) {
    int status = 0;
    // __cxa_demangle hands back a malloc'd buffer, so it is released with free; if it fails, the
    // raw type name serves.
    std::unique_ptr<char, void (*)(void*)> s(abi::__cxa_demangle(typeid(c).name(), nullptr, nullptr, &status),
                                             std::free);
    return status == 0 && s ? std::string(s.get()) : std::string(typeid(c).name());
}

void report_authoring_fault(const Component& owner, std::string_view field, std::ptrdiff_t index,
                            std::string_view problem) {
    // One line per place: a frame step that meets the fault every frame says so once.
    std::string key;
    // Two objects with the same name, type, field and index share a key such as
    // Door/Panel/popups/2 and so get one line between them.
    key.append(owner.name()).append("/").append(type_name(owner)).append("/").append(field);
    key.append("/").append(std::to_string(index));
    if (!owner.engine().first_time(std::move(key))) return;
    std::string line = type_name(owner);
    line.append(" on '").append(owner.name()).append("': ").append(field);
    if (index >= 0) line.append("[").append(std::to_string(index)).append("]");
    line.append(" ").append(problem);
    owner.log().error(line);
}

}  // namespace engine::detail

namespace engine {

void set_active(const Ref<GameObject>& object, bool on, const Component& owner, std::string_view field) {
    if (GameObject* o = checked(object, owner, field)) o->set_active(on);
}

void set_active(const std::vector<Ref<GameObject>>& list, std::size_t index, bool on, const Component& owner,
                std::string_view field) {
    if (GameObject* o = checked(list, index, owner, field)) o->set_active(on);
}

GameObject* checked_find(std::string_view name, const Component& owner) {
    if (GameObject* o = owner.engine().find(name)) return o;
    std::string field = "scene object \"";
    field.append(name).append("\"");
    detail::report_authoring_fault(owner, field, -1, "is missing");
    return nullptr;
}

}  // namespace engine
