#include "platform/core/pool.h"

#include <array>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace engine::pool {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool pooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool pooled = false;
#else
constexpr bool pooled = true;
#endif
#else
constexpr bool pooled = true;
#endif

constexpr std::size_t grain = 16;             // every size is rounded up to this, which is also the alignment
constexpr std::size_t largest = 1024;         // bigger things go to the heap
constexpr std::size_t block_bytes = 64 * 1024;
// Blocks start on a cache line, so a thing of 64 bytes (a small component)
// fills one line instead of straddling two.
constexpr std::align_val_t block_alignment{64};

struct FreeBlock {
    void operator()(std::byte* p) const { ::operator delete(p, block_alignment); }
};

struct FreeSlot {
    FreeSlot* next;
};

struct SizeClass {
    FreeSlot* free = nullptr;
    std::byte* fresh = nullptr;   // the unused rest of the newest block
    std::byte* fresh_end = nullptr;
};

struct Pools {
    std::mutex lock;
    std::array<SizeClass, largest / grain> classes;
    std::vector<std::unique_ptr<std::byte, FreeBlock>> blocks;   // kept until the program ends
};

Pools& pools() {
    static Pools* p = new Pools;   // outlives every static that might still free into it
    return *p;
}

std::size_t class_of(std::size_t bytes) { return (bytes + grain - 1) / grain - 1; }

}  // namespace

void* allocate(std::size_t bytes) {
    if (!pooled || bytes == 0 || bytes > largest) return ::operator new(bytes);
    Pools& p = pools();
    const std::size_t k = class_of(bytes);
    const std::size_t size = (k + 1) * grain;
    std::lock_guard<std::mutex> hold(p.lock);
    SizeClass& c = p.classes[k];
    if (c.free) {
        FreeSlot* s = c.free;
        c.free = s->next;
        return s;
    }
    if (c.fresh == nullptr || c.fresh + size > c.fresh_end) {
        p.blocks.emplace_back(static_cast<std::byte*>(::operator new(block_bytes, block_alignment)));
        c.fresh = p.blocks.back().get();
        c.fresh_end = c.fresh + block_bytes;
    }
    void* out = c.fresh;
    c.fresh += size;
    return out;
}

void release(void* ptr, std::size_t bytes) noexcept {
    if (!ptr) return;
    if (!pooled || bytes == 0 || bytes > largest) {
        ::operator delete(ptr);
        return;
    }
    Pools& p = pools();
    std::lock_guard<std::mutex> hold(p.lock);
    SizeClass& c = p.classes[class_of(bytes)];
    auto* s = static_cast<FreeSlot*>(ptr);
    s->next = c.free;
    c.free = s;
}

}  // namespace engine::pool
