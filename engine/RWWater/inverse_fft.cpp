/*
 * Turns an N x N complex field into a real and an imaginary picture and can then squeeze the real
 * one into 0..1. Init sizes the outputs and the bit-reversal table, SetInput keeps a pointer, and
 * Execute copies the input and works in place on the copies, so the caller's values stay as they
 * were. Normalize comes last, because it overwrites the real output that Execute left.
 */
#include "engine/RWWater/inverse_fft.h"

#include "engine/RWWater/water_math.h"
#include "engine/RWWater/water_report.h"

#include <algorithm>
#include <cmath>

using mv2::water::WaterFailure;

bool cInverseFFT::Init(int n) {
    // n & (n - 1) clears the lowest set bit, which leaves 0 only for a power of two: 8 & 7 is 0, 6
    // & 5 is 4.
    if (n < 1 || (n & (n - 1)) != 0) return WaterFailure("the inverse FFT needs a power of two");
    n_ = n;
    log2n_ = 0;
    while ((1 << log2n_) < n) ++log2n_;
    const std::size_t count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    real_.assign(count, 0.0f);
    imaginary_.assign(count, 0.0f);
    reversed_.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Mirrors the low log2n_ bits of i: with n = 8, 1 (001) becomes 4 (100) and 3 (011)
        // becomes 6 (110).
        int r = 0;
        for (int bit = 0; bit < log2n_; ++bit)
            if (i & (1 << bit)) r |= 1 << (log2n_ - 1 - bit);
        reversed_[static_cast<std::size_t>(i)] = r;
    }
    return true;
}

bool cInverseFFT::SetInput(const Complex* values) {
    if (!values) return WaterFailure("no input for the inverse FFT");
    // Execute reads n x n values through this pointer, so the array must still be alive and filled
    // by then.
    input_ = values;
    return true;
}

void cInverseFFT::butterflies(float* re, float* im, int stride) const {
    // The twiddle of each stage starts at (1, 0) and turns by (c1, c2), which begins at
    // (-1, 0) and halves its angle every stage; a positive c2 is the inverse direction.
    double c1 = -1.0, c2 = 0.0;
    for (int half = 1; half < n_; half *= 2) {
        double u1 = 1.0, u2 = 0.0;
        for (int j = 0; j < half; ++j) {
            // Joins each value with the one half places on: for n = 8, half = 2 and j = 0 the
            // pairs are 0 with 2 and 4 with 6.
            for (int i = j; i < n_; i += 2 * half) {
                float* aRe = re + static_cast<std::ptrdiff_t>(i) * stride;
                float* aIm = im + static_cast<std::ptrdiff_t>(i) * stride;
                float* bRe = re + static_cast<std::ptrdiff_t>(i + half) * stride;
                float* bIm = im + static_cast<std::ptrdiff_t>(i + half) * stride;
                const float t1 = static_cast<float>(u1 * *bRe - u2 * *bIm);
                const float t2 = static_cast<float>(u1 * *bIm + u2 * *bRe);
                *bRe = *aRe - t1;
                *bIm = *aIm - t2;
                *aRe += t1;
                *aIm += t2;
            }
            // z holds the new u1 back, since the next line still needs the old one.
            const double z = u1 * c1 - u2 * c2;
            u2 = u1 * c2 + u2 * c1;
            u1 = z;
        }
        // Half-angle formulas; c2 goes first because it needs this stage's c1. From (-1, 0) they
        // give (0, 1), then about (0.707, 0.707).
        c2 = std::sqrt((1.0 - c1) / 2.0);
        c1 = std::sqrt((1.0 + c1) / 2.0);
    }
}

bool cInverseFFT::Execute() {
    if (n_ < 1) return WaterFailure("the inverse FFT was not set up");
    if (!input_) return WaterFailure("no input for the inverse FFT");
    const auto n = static_cast<std::size_t>(n_);
    for (std::size_t i = 0; i < n * n; ++i) {
        real_[i] = input_[i].real();
        imaginary_[i] = input_[i].imag();
    }
    // Rows into bit-reversed order, then the columns within each row.
    for (std::size_t row = 0; row < n; ++row) {
        const auto r = static_cast<std::size_t>(reversed_[row]);
        // Bit reversal is its own inverse, so each pair must be swapped once; swapping again at
        // the higher row would undo it.
        if (r > row)
            for (std::size_t c = 0; c < n; ++c) {
                std::swap(real_[row * n + c], real_[r * n + c]);
                std::swap(imaginary_[row * n + c], imaginary_[r * n + c]);
            }
    }
    for (std::size_t row = 0; row < n; ++row)
        for (std::size_t c = 0; c < n; ++c) {
            const auto r = static_cast<std::size_t>(reversed_[c]);
            if (r > c) {
                std::swap(real_[row * n + c], real_[row * n + r]);
                std::swap(imaginary_[row * n + c], imaginary_[row * n + r]);
            }
        }
    for (std::size_t row = 0; row < n; ++row) butterflies(&real_[row * n], &imaginary_[row * n], 1);
    // Neighbours in a column lie n_ floats apart, hence the stride.
    for (std::size_t c = 0; c < n; ++c) butterflies(&real_[c], &imaginary_[c], n_);
    for (std::size_t row = 0; row < n; ++row)
        for (std::size_t c = (row % 2 == 0) ? 0 : 1; c < n; c += 2) real_[row * n + c] = -real_[row * n + c];
    return true;
}

bool cInverseFFT::Normalize(float factor) {
    if (real_.empty()) return WaterFailure("no output to normalize");
    if (factor == 0.0f) {
        float smallest = 10000000.0f, largest = -10000000.0f;
        for (const float v : real_) {
            smallest = std::min(smallest, v);
            largest = std::max(largest, v);
        }
        // The peak outlives the call, which keeps the scale from jumping between fields: after a
        // peak of 4, values of -3 and 2 map to about 0.125 and 0.75. The small addition below
        // keeps the divisor above zero for a field of zeros.
        peak_ = std::max(peak_, std::max(std::fabs(smallest), std::fabs(largest)));
        factor = peak_ + 0.000001f;
    }
    for (float& v : real_) v = mv2::water::clamp01((v + factor) / (2 * factor));
    return true;
}
