#pragma once

#include <cstdint>

namespace mv2::online {

// A growable array of fixed-size elements stored by value. Elements are copied
// in and out as raw bytes; the optional free function is called on an element
// whenever the array drops it (erase, replace, clear, destroy), never on DropAt.
using ElementFreeFunction = void (*)(void* element);
using ElementCompareFunction = int (*)(const void* a, const void* b);
using ElementVisitFunction = void (*)(void* element, void* user);
using ElementTestFunction = int (*)(void* element, void* user);

struct DynArray {
    int32_t count;
    int32_t capacity;
    int32_t elementSize;
    int32_t growthStep;
    ElementFreeFunction elementFree;
    unsigned char* storage;
};

// Count 0 and capacity = growth step (8 for 0). Null when memory is short, the
// element size is not positive or the growth step is negative.
DynArray* DynArrayCreate(int32_t elementSize, int32_t growthStep, ElementFreeFunction elementFree);
// Frees every element from the first to the last, then the storage and the record.
void DynArrayDestroy(DynArray* array);
int32_t DynArrayCount(const DynArray* array);
// The element inside the storage, or null for an index outside 0 .. count - 1.
// Valid until the next insertion or removal.
void* DynArrayAt(const DynArray* array, int32_t index);

// The insertions return 1 when the element went in, 0 when it did not: an index
// outside 0 .. count, or growth that failed (the array is then unchanged).
int DynArrayInsertAt(DynArray* array, const void* element, int32_t index);
int DynArrayPush(DynArray* array, const void* element);
// Inserts before any equal elements of an ascending array.
int DynArrayInsertSorted(DynArray* array, const void* element, ElementCompareFunction compare);

// Removal and replacement ignore an index outside 0 .. count - 1.
void DynArrayEraseAt(DynArray* array, int32_t index);
void DynArrayDropAt(DynArray* array, int32_t index);
void DynArrayReplaceAt(DynArray* array, const void* element, int32_t index);
// Erases every element from the last to the first.
void DynArrayClear(DynArray* array);

void DynArraySort(DynArray* array, ElementCompareFunction compare);
// Index of a matching element at or after the start index, or -1. Linear search
// (sorted 0) calls compare(key, element) and returns the first match; binary
// search (sorted 1) calls compare(element, key) over an ascending array and
// returns the lowest matching index.
int32_t DynArraySearch(const DynArray* array, const void* key, ElementCompareFunction compare, int32_t start,
                       int sorted);
// Every element from the last to the first.
void DynArrayEachBackward(DynArray* array, ElementVisitFunction function, void* user);
// The first element, going from the last, for which the function returns 0; or null.
void* DynArrayFindBackward(DynArray* array, ElementTestFunction function, void* user);

// The search kernels. LinearFind returns the first element for which
// compare(key, element) is 0, or null. BinaryFind returns the insertion point
// (the first element not smaller than the key) and sets *found when an element
// compared equal.
void* LinearFind(int32_t n, const void* key, void* base, int32_t elementSize, ElementCompareFunction compare);
void* BinaryFind(int32_t n, const void* key, void* base, int32_t elementSize, ElementCompareFunction compare,
                 int* found);

}  // namespace mv2::online
