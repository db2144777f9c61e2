#pragma once

#include <complex>
#include <vector>

// A two-dimensional inverse FFT of N x N complex values (N a power of two) into a
// real and an imaginary output, as the FFT heightmap and normal map use it: the radix-2
// butterfly over rows, then columns, without scaling, with every real value whose row
// plus column is even negated (which takes the spectrum's centre at N/2 to the origin,
// with the sign of the whole field turned). Its own code: at these sizes the transform
// is a few dozen lines, and the water needs exactly this ordering and sign.
class cInverseFFT {
public:
    using Complex = std::complex<float>;
    // N must be a power of two (1 counts); allocates both outputs, freeing earlier ones.
    bool Init(int n);
    // The values to transform (N x N, row-major), borrowed; false for none.
    bool SetInput(const Complex* values);
    // False when Init has not run or there is no input.
    bool Execute();
    // Maps every real value v to (v + f) / (2 f), held to 0..1. A factor of 0 takes the
    // running peak of the magnitudes seen so far (it never falls) plus 0.000001.
    // False when there is no output.
    bool Normalize(float factor);
    const float* GetOutput() const { return real_.empty() ? nullptr : real_.data(); }
    const float* GetImaginaryOutput() const { return imaginary_.empty() ? nullptr : imaginary_.data(); }
    int GetResolution() const { return n_; }

private:
    // One transform of `count` values `stride` apart, in place, inputs already in
    // bit-reversed order.
    void butterflies(float* re, float* im, int stride) const;
    const Complex* input_ = nullptr;
    std::vector<float> real_, imaginary_;
    std::vector<int> reversed_;  // bit reversal of 0..N-1
    int n_ = -1;
    int log2n_ = 0;
    float peak_ = -1.0f;
};
