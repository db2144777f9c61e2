/*
 * Gives the DynLib tests an adder and a call counter.
 */
#include "platform/base/export.h"

namespace {
int calls = 0;
}

MV2_EXPORT int SampleAdd(int a, int b) { return a + b; }
MV2_EXPORT int SampleCount() { return ++calls; }
