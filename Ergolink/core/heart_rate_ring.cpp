/*
 * Smooths beat rates over the last ten entries by leaving out one highest and one lowest.
 */
#include "Ergolink/core/heart_rate_ring.h"

#include "Ergolink/core/live_record.h"
#include "Ergolink/core/stats_store.h"

namespace ergolink {

namespace {

int maxOfTen(const int (&ring)[10]) {
    int best = -9999, index = 0;
    for (int i = 0; i < 10; ++i) {
        if (ring[i] > best) {
            best = ring[i];
            index = i;
        }
    }
    return index;
}

int minOfTen(const int (&ring)[10]) {
    int best = 9999, index = 0;
    for (int i = 0; i < 10; ++i) {
        if (ring[i] < best) {
            best = ring[i];
            index = i;
        }
    }
    return index;
}

}  // namespace

int trimmedMeanOfTen(const int (&ring)[10]) {
    const int high = maxOfTen(ring);
    const int low = minOfTen(ring);
    long sum = 0;
    for (int i = 0; i < 10; ++i) {
        if (i != high && i != low) sum += ring[i];
    }
    // The two indexes coincide only when all entries are equal, which leaves nine in the sum. Nine
    // entries of 60 and one of 120 give 480 / 8 = 60.
    return static_cast<int>(sum / (high == low ? 9 : 8));
}

int pushHeartRate(int rate) {
    pushSample(g_nLast10HRs, rate);
    return trimmedMeanOfTen(g_nLast10HRs);
}

}  // namespace ergolink
