#pragma once

// Symbols of a shared library are hidden unless marked. Exported functions keep
// their plain C names, so that programs can bind them by name with dlsym.
#define MV2_EXPORT extern "C" __attribute__((visibility("default")))

// For an exported class (its members keep C++ linkage).
#define MV2_EXPORT_CLASS __attribute__((visibility("default")))
