#pragma once

#include <cstddef>

namespace mv2::online {

// A copy made with OnlineAlloc; null in gives null out, and null when memory is short.
char* OnlineStrDup(const char* text);

// Copies at most size - 1 characters and always terminates the destination
// (size 0 writes nothing). Returns the number of characters copied. Every
// fixed-size name field of the online client is filled through it.
int CopyTextBounded(char* destination, const char* source, size_t size);

}  // namespace mv2::online
