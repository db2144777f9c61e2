/*
 * Sorts a server list by one key and breaks ties by the key sorted on before it. SortServerList
 * first updates the caller's SortState, even when the list is too short to sort, then compares
 * records through the ServerRec getters, where a missing key counts as 0 or as an empty text.
 */
#include "online/browser/server_sort.h"

#include "online/browser/server_rec.h"
#include "online/core/text_copy.h"

#include <algorithm>
#include <cstring>

#include <strings.h>

namespace mv2::online {

namespace {

// Brings strcmp's result, which may be of any size, down to -1, 0 or 1, so that turning its sign
// for a descending sort cannot overflow.
int sign(int v) { return (v > 0) - (v < 0); }

// Three-way, with a value that is not a number below every number, so the order is
// total whatever the servers send.
int compareFloats(double a, double b) {
    const bool aNan = a != a, bNan = b != b;
    // NaN against 5 gives 0 - 1 = -1, and two NaNs give 0.
    if (aNan || bNan) return int(bNan) - int(aNan);
    return (a > b) - (a < b);
}

int compareBy(const ServerRec* a, const ServerRec* b, const char* key, int mode) {
    switch (mode) {
        case SortInteger: {
            const int x = ServerRecInt(a, key, 0), y = ServerRecInt(b, key, 0);
            return (x > y) - (x < y);
        }
        case SortFloat: return compareFloats(ServerRecFloat(a, key, 0), ServerRecFloat(b, key, 0));
        case SortText: return sign(std::strcmp(ServerRecString(a, key, ""), ServerRecString(b, key, "")));
        case SortTextNoCase: return sign(strcasecmp(ServerRecString(a, key, ""), ServerRecString(b, key, "")));
        default: return 0;
    }
}

}  // namespace

void SortServerList(DynArray* servers, SortState* state, int ascending, const char* key, int mode) {
    char newKey[SortKeyCapacity];
    CopyTextBounded(newKey, key ? key : "", sizeof newKey);
    if (!state->hasPrevious) {
        CopyTextBounded(state->previousKey, newKey, sizeof state->previousKey);
        state->previousMode = mode;
        state->hasPrevious = true;
    } else if (std::strcmp(newKey, state->currentKey) != 0) {
        // Only a change of key gets here: sorting by "ping", then "hostname", then "hostname" the
        // other way still breaks ties by "ping".
        CopyTextBounded(state->previousKey, state->currentKey, sizeof state->previousKey);
        state->previousMode = state->currentMode;
    }
    CopyTextBounded(state->currentKey, newKey, sizeof state->currentKey);
    state->currentMode = mode;
    state->ascending = ascending != 0;

    if (!servers || DynArrayCount(servers) < 2) return;
    auto** first = reinterpret_cast<ServerRec**>(DynArrayAt(servers, 0));
    auto** last = first + DynArrayCount(servers);
    const int direction = state->ascending ? 1 : -1;
    std::stable_sort(first, last, [state, direction](const ServerRec* a, const ServerRec* b) {
        int r = compareBy(a, b, state->currentKey, state->currentMode);
        if (r == 0) r = compareBy(a, b, state->previousKey, state->previousMode);
        // Full ties give false both ways, so the stable sort leaves them in their earlier order,
        // descending too.
        return r * direction < 0;
    });
}

}  // namespace mv2::online
