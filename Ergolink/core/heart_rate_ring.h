#pragma once

// The heart rate of the sensor machines that time the heart beat: each beat
// rate goes into the ring g_nLast10HRs, and the rate used is the mean of the
// ring without its largest and its smallest entry, so that one missed or
// doubled beat does not show.

namespace ergolink {

// Pushes `rate` (empty entries take it first, so the first rate after a
// start fills the ring) and returns the trimmed mean: the sum of the entries
// other than the first largest and the first smallest, divided by 8, or of
// the other nine divided by 9 when both are the same entry (all equal).
int pushHeartRate(int rate);

// The same mean of any ring of ten.
int trimmedMeanOfTen(const int (&ring)[10]);

}  // namespace ergolink
