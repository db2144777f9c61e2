#include "online/core/memory.h"

#include <cstdlib>

namespace mv2::online {

namespace {

void* alignedAllocate(size_t alignment, size_t size) {
    // aligned_alloc wants a power-of-two alignment of at least a pointer and a
    // size that is a multiple of it; posix_memalign accepts any size.
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
    void* p = nullptr;
    if (posix_memalign(&p, alignment, size) != 0) return nullptr;
    return p;
}

}  // namespace

OnlineAllocPointers& OnlineAllocTable() {
    static OnlineAllocPointers table{&std::malloc, &std::realloc, &std::free, &alignedAllocate};
    return table;
}

void* OnlineAlloc(size_t size) { return OnlineAllocTable().allocate(size); }

void* OnlineRealloc(void* pointer, size_t size) { return OnlineAllocTable().reallocate(pointer, size); }

void OnlineFree(void* pointer) {
    if (pointer) OnlineAllocTable().release(pointer);
}

void* OnlineAllocAligned(size_t alignment, size_t size) { return OnlineAllocTable().allocateAligned(alignment, size); }

}  // namespace mv2::online
