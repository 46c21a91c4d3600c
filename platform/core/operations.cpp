/*
 * Finds a component's operations by linear search in the order they were added, so the first of
 * two sharing a name wins.
 */
#include "platform/core/operations.h"

namespace engine {

OperationTable::Result OperationTable::call(Component& c, std::string_view name, const Arg& arg) const {
    for (const Op& op : ops_)
        if (op.name == name) return op.fn(c, arg);
    return Result::Missing;
}

bool OperationTable::has(std::string_view name) const {
    for (const Op& op : ops_)
        if (op.name == name) return true;
    return false;
}

}  // namespace engine
