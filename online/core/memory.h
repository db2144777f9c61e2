#pragma once

#include <cstddef>

namespace mv2::online {

// Every allocation of the online client goes through these pointers, so a host
// program could route the client's memory to a pool of its own. They start out
// as the runtime library's functions and nothing in the system replaces them.
struct OnlineAllocPointers {
    void* (*allocate)(size_t size);
    void* (*reallocate)(void* pointer, size_t size);
    void (*release)(void* pointer);
    void* (*allocateAligned)(size_t alignment, size_t size);
};

OnlineAllocPointers& OnlineAllocTable();

void* OnlineAlloc(size_t size);
void* OnlineRealloc(void* pointer, size_t size);
// A null pointer is ignored.
void OnlineFree(void* pointer);
// Reachable only through the table: nothing in the client asks for alignment yet.
void* OnlineAllocAligned(size_t alignment, size_t size);

}  // namespace mv2::online
