#pragma once
// Storage for the many small things the engine makes and steps every frame
// (components, routine frames). Things of one size come from the same blocks,
// so the components of one type made together lie side by side in memory and
// a frame walks them in order instead of hopping across the heap.
// Under the address sanitizer everything goes to the ordinary heap, so that a
// use after free is still caught.
#include <cstddef>

namespace engine::pool {

void* allocate(std::size_t bytes);
void release(void* p, std::size_t bytes) noexcept;

}  // namespace engine::pool
