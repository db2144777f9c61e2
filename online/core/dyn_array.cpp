/*
 * Implements a growable array of fixed-size elements that are copied in as raw bytes, along with
 * linear and binary searches usable on plain memory. Insertions share one path that grows the
 * storage by a fixed step and shifts the tail; removals close the gap without shrinking the
 * storage. An optional free function releases what an element owns when it is erased, replaced or
 * destroyed with the array. Pointers to elements stay valid only until an insertion or removal
 * moves them.
 */
#include "online/core/dyn_array.h"

#include "online/core/memory.h"

#include <cstdlib>
#include <cstring>

namespace mv2::online {

namespace {

// The product is formed in size_t, since two int32_t factors could overflow. An index equal to the
// count gives the end address, which insertion uses.
unsigned char* elementAt(const DynArray* a, int32_t index) {
    return a->storage + static_cast<size_t>(index) * static_cast<size_t>(a->elementSize);
}

bool validIndex(const DynArray* a, int32_t index) { return a && index >= 0 && index < a->count; }

// Reallocates the storage to `capacity` elements; false (array unchanged) when the
// byte size would overflow or memory is short.
bool reserve(DynArray* a, int32_t capacity) {
    size_t bytes = 0;
    if (capacity <= 0 ||
        __builtin_mul_overflow(static_cast<size_t>(capacity), static_cast<size_t>(a->elementSize), &bytes)) {
        return false;
    }
    // The result is held apart so that a failure doesn't overwrite the only pointer to the
    // existing storage.
    auto* grown = static_cast<unsigned char*>(OnlineRealloc(a->storage, bytes));
    if (!grown) return false;
    a->storage = grown;
    a->capacity = capacity;
    return true;
}

// Growth is linear: with a step of 8, a full array of 8 gets room for 16, then 24. An overflowing
// capacity counts as a failure.
bool growIfFull(DynArray* a) {
    if (a->count < a->capacity) return true;
    int32_t capacity = 0;
    if (__builtin_add_overflow(a->capacity, a->growthStep, &capacity)) return false;
    return reserve(a, capacity);
}

void freeElement(const DynArray* a, int32_t index) {
    if (a->elementFree) a->elementFree(elementAt(a, index));
}

}  // namespace

DynArray* DynArrayCreate(int32_t elementSize, int32_t growthStep, ElementFreeFunction elementFree) {
    if (elementSize <= 0 || growthStep < 0) return nullptr;
    auto* a = static_cast<DynArray*>(OnlineAlloc(sizeof(DynArray)));
    if (!a) return nullptr;
    *a = DynArray{0, 0, elementSize, growthStep == 0 ? 8 : growthStep, elementFree, nullptr};
    // The growth step doubles as the first capacity, so a created array has storage from the
    // start. On failure the header is released again.
    if (!reserve(a, a->growthStep)) {
        OnlineFree(a);
        return nullptr;
    }
    return a;
}

void DynArrayDestroy(DynArray* array) {
    if (!array) return;
    for (int32_t i = 0; i < array->count; ++i) freeElement(array, i);
    OnlineFree(array->storage);
    OnlineFree(array);
}

int32_t DynArrayCount(const DynArray* array) { return array ? array->count : 0; }

void* DynArrayAt(const DynArray* array, int32_t index) {
    return validIndex(array, index) ? elementAt(array, index) : nullptr;
}

int DynArrayInsertAt(DynArray* array, const void* element, int32_t index) {
    // An index equal to the count is allowed and appends.
    if (!array || !element || index < 0 || index > array->count) return 0;
    const size_t size = static_cast<size_t>(array->elementSize);
    // An element taken from this array itself would move with the storage: insert a copy.
    const auto* source = static_cast<const unsigned char*>(element);
    if (array->count > 0 && source >= array->storage && source < elementAt(array, array->count)) {
        void* copy = OnlineAlloc(size);
        if (!copy) return 0;
        std::memcpy(copy, element, size);
        // The copy lies outside the storage, so this recursion goes one level deep.
        const int inserted = DynArrayInsertAt(array, copy, index);
        OnlineFree(copy);
        return inserted;
    }
    if (!growIfFull(array)) return 0;
    // Must be computed after growing, which may have moved the storage.
    unsigned char* at = elementAt(array, index);
    // Opens a gap of one element: with a count of 5 and index 2, three elements move up. The
    // regions overlap, hence memmove.
    std::memmove(at + size, at, static_cast<size_t>(array->count - index) * size);
    std::memcpy(at, element, size);
    ++array->count;
    return 1;
}

int DynArrayPush(DynArray* array, const void* element) {
    if (!array) return 0;
    return DynArrayInsertAt(array, element, array->count);
}

// The array must already be ordered by the same compare function. BinaryFind gives the first
// position not below the element, so a new element goes in front of its equals.
int DynArrayInsertSorted(DynArray* array, const void* element, ElementCompareFunction compare) {
    if (!array || !compare) return 0;
    int found = 0;
    auto* at = static_cast<unsigned char*>(
        BinaryFind(array->count, element, array->storage, array->elementSize, compare, &found));
    const auto index = static_cast<int32_t>((at - array->storage) / array->elementSize);
    return DynArrayInsertAt(array, element, index);
}

// Removes the element without calling the free function, so whatever it owns passes to the caller;
// use DynArrayEraseAt to release it too.
void DynArrayDropAt(DynArray* array, int32_t index) {
    if (!validIndex(array, index)) return;
    const size_t size = static_cast<size_t>(array->elementSize);
    unsigned char* at = elementAt(array, index);
    std::memmove(at, at + size, static_cast<size_t>(array->count - index - 1) * size);
    --array->count;
}

void DynArrayEraseAt(DynArray* array, int32_t index) {
    if (!validIndex(array, index)) return;
    freeElement(array, index);
    DynArrayDropAt(array, index);
}

void DynArrayReplaceAt(DynArray* array, const void* element, int32_t index) {
    if (!validIndex(array, index) || !element) return;
    // The old element is released before the new bytes arrive, so the new one must not depend on
    // anything the old one owns.
    freeElement(array, index);
    std::memcpy(elementAt(array, index), element, static_cast<size_t>(array->elementSize));
}

void DynArrayClear(DynArray* array) {
    if (!array) return;
    // Going from the end means that no erase has to shift elements. The capacity is kept for
    // reuse.
    for (int32_t i = array->count - 1; i >= 0; --i) DynArrayEraseAt(array, i);
}

void DynArraySort(DynArray* array, ElementCompareFunction compare) {
    if (!array || !compare || array->count < 2) return;
    // qsort doesn't promise to keep the order of equal elements.
    std::qsort(array->storage, static_cast<size_t>(array->count), static_cast<size_t>(array->elementSize), compare);
}

int32_t DynArraySearch(const DynArray* array, const void* key, ElementCompareFunction compare, int32_t start,
                       int sorted) {
    if (!array || !compare || start < 0 || start >= array->count) return -1;
    // The search covers only the part from start on, but the returned index counts from the
    // beginning of the array. A sorted search needs that part ordered by compare.
    unsigned char* base = elementAt(array, start);
    const int32_t n = array->count - start;
    void* hit = nullptr;
    if (sorted) {
        int found = 0;
        hit = BinaryFind(n, key, base, array->elementSize, compare, &found);
        // Without a match BinaryFind still returns an insertion position, so the flag must decide.
        if (!found) hit = nullptr;
    } else {
        hit = LinearFind(n, key, base, array->elementSize, compare);
    }
    if (!hit) return -1;
    return static_cast<int32_t>((static_cast<unsigned char*>(hit) - array->storage) / array->elementSize);
}

void DynArrayEachBackward(DynArray* array, ElementVisitFunction function, void* user) {
    if (!array || !function) return;
    // Walking backward lets the function erase the element it is given: only elements already
    // visited move down.
    for (int32_t i = array->count - 1; i >= 0; --i) function(elementAt(array, i), user);
}

void* DynArrayFindBackward(DynArray* array, ElementTestFunction function, void* user) {
    if (!array || !function) return nullptr;
    for (int32_t i = array->count - 1; i >= 0; --i) {
        // A return of 0 means a match, as with a compare function.
        if (function(elementAt(array, i), user) == 0) return elementAt(array, i);
    }
    return nullptr;
}

void* LinearFind(int32_t n, const void* key, void* base, int32_t elementSize, ElementCompareFunction compare) {
    auto* bytes = static_cast<unsigned char*>(base);
    for (int32_t i = 0; i < n; ++i) {
        void* element = bytes + static_cast<size_t>(i) * static_cast<size_t>(elementSize);
        // The key comes first here but second in BinaryFind, which matters if key and elements
        // differ in type.
        if (compare(key, element) == 0) return element;
    }
    return nullptr;
}

// Finds the lower bound. In 1 3 3 5, key 3 gives index 1 with found set; key 4 gives index 3 and
// key 9 gives index 4, both with found 0. The last is one past the end and must not be read.
void* BinaryFind(int32_t n, const void* key, void* base, int32_t elementSize, ElementCompareFunction compare,
                 int* found) {
    auto* bytes = static_cast<unsigned char*>(base);
    int32_t low = 0;
    int32_t high = n - 1;
    int hit = 0;
    while (low <= high) {
        const int32_t mid = low + (high - low) / 2;
        const int r = compare(bytes + static_cast<size_t>(mid) * static_cast<size_t>(elementSize), key);
        // A match is noted but the search continues to the left, so that the first of several
        // equal elements is returned.
        if (r == 0) hit = 1;
        if (r < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    if (found) *found = hit;
    return bytes + static_cast<size_t>(low) * static_cast<size_t>(elementSize);
}

}  // namespace mv2::online
