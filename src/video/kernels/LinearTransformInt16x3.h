#pragma once
// A fixed 3x3 matrix applied to signed 16-bit triples in place. Coefficients carry 14 fractional
// bits and each product is divided by 65536, so the result is one quarter of the matrix product.
// Matrix order as in ImageColorCorrection; coefficients are clamped to the range 14 fractional
// bits in 16 signed bits hold (just under 2 in magnitude).
#include <cstdint>

namespace kernels {

class LinearTransformInt16x3 {
public:
    explicit LinearTransformInt16x3(const double matrix[9]);

    void transform(int16_t* triples, int count) const;

    // Fixed-point coefficient of input channel i in output channel j.
    int coefficient(int i, int j) const { return m_coeffs[3 * j + i]; }

private:
    void transformPortable(int16_t* triples, int count) const;
    void transformSse2(int16_t* triples, int count) const;

    int16_t m_coeffs[9];
};

}  // namespace kernels
