#pragma once

#include "online/core/dyn_array.h"

#include <cstdint>

namespace mv2::online {

// A hash table whose buckets are DynArray chains. It keeps at most one element
// per key: elements are equal when the compare function returns 0.
using BucketHashFunction = int32_t (*)(const void* element, int32_t bucketCount);

struct BucketTable {
    DynArray** buckets;
    int32_t bucketCount;
    ElementFreeFunction elementFree;
    BucketHashFunction hash;
    ElementCompareFunction compare;
};

// All chains are created with the table; null when memory is short or an
// argument is unusable (no hash or compare function, no buckets).
BucketTable* BucketTableCreateEx(int32_t elementSize, int32_t bucketCount, int32_t chainGrowthStep,
                                 BucketHashFunction hash, ElementCompareFunction compare,
                                 ElementFreeFunction elementFree);
// Chains grow by 4.
BucketTable* BucketTableCreate(int32_t elementSize, int32_t bucketCount, BucketHashFunction hash,
                               ElementCompareFunction compare, ElementFreeFunction elementFree);
void BucketTableDestroy(BucketTable* table);
int32_t BucketTableCount(const BucketTable* table);

// Adds the element, or replaces the equal one (whose free function runs first).
// Returns 1 when the element is in the table, 0 when it could not be stored.
// A hash outside 0 .. bucket count - 1 is refused here and by Remove and Find.
int BucketTablePut(BucketTable* table, const void* element);
// 1 when an equal element was found and erased, else 0.
int BucketTableRemove(BucketTable* table, const void* element);
void* BucketTableFind(const BucketTable* table, const void* element);
// Each bucket in index order, each chain from its end.
void BucketTableEach(BucketTable* table, ElementVisitFunction function, void* user);
// The first element (in the order of BucketTableEach) for which the function returns 0.
void* BucketTableEachUntil(BucketTable* table, ElementTestFunction function, void* user);

}  // namespace mv2::online
