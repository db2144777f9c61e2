#pragma once

#include <cmath>
#include <complex>
#include <vector>

namespace mv2::water::testing {

using Complex = std::complex<double>;

// The inverse transform the water's FFT stands for, summed directly: out[m][n] = the sum
// over i, j of in[i][j] e^(+2 pi i (i m + j n) / N), with the real part negated where
// m + n is even.
inline std::vector<Complex> directInverse(const std::vector<Complex>& in, int n) {
    std::vector<Complex> out(in.size());
    for (int m = 0; m < n; ++m)
        for (int c = 0; c < n; ++c) {
            Complex sum = 0;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    sum += in[static_cast<std::size_t>(i * n + j)] *
                           std::polar(1.0, 2 * M_PI * (static_cast<double>(i) * m + static_cast<double>(j) * c) / n);
            out[static_cast<std::size_t>(m * n + c)] = (m + c) % 2 == 0 ? Complex(-sum.real(), sum.imag()) : sum;
        }
    return out;
}

}  // namespace mv2::water::testing
