/*
 * Duplicates text on the client's allocator and copies text into fixed-size buffers.
 */
#include "online/core/text_copy.h"

#include "online/core/memory.h"

#include <cstring>

namespace mv2::online {

char* OnlineStrDup(const char* text) {
    if (!text) return nullptr;
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(OnlineAlloc(length + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text, length + 1);
    return copy;
}

int CopyTextBounded(char* destination, const char* source, size_t size) {
    if (!destination || size == 0) return 0;
    size_t n = 0;
    if (source) {
        // Stops one short of the size to keep a byte for the terminator: size 8 copies at most 7
        // characters. A null source skips the loop and leaves an empty string.
        while (n + 1 < size && source[n] != '\0') {
            destination[n] = source[n];
            ++n;
        }
    }
    destination[n] = '\0';
    return static_cast<int>(n);
}

}  // namespace mv2::online
