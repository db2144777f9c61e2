#pragma once

#include "online/core/dyn_array.h"

namespace mv2::online {

// How a server list is compared by a key.
enum SortMode { SortInteger = 0, SortFloat = 1, SortText = 2, SortTextNoCase = 3 };

constexpr int SortKeyCapacity = 256;  // 255 characters and the terminator

// The current sort and the one before it, whose key breaks the current key's ties.
struct SortState {
    char currentKey[SortKeyCapacity];
    int currentMode;
    char previousKey[SortKeyCapacity];
    int previousMode;
    bool hasPrevious;
    bool ascending;
};

// Sorts a list of ServerRec pointers by the key (cut to 255 characters). Ties are
// broken by the previous sort key, in the current direction.
void SortServerList(DynArray* servers, SortState* state, int ascending, const char* key, int mode);

}  // namespace mv2::online
