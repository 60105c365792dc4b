#pragma once
// In-place colour-correction of 32-bit (B, G, R, X) and 24-bit (B, G, R) pictures by a 3x3 matrix.
// The matrix is nine doubles x00, x10, x20, x01, x11, x21, x02, x12, x22: output channel j is
// x0j c0 + x1j c1 + x2j c2. A matrix within 1/256 of the identity installs the do-nothing
// operation; coefficients are clamped to the range the 12-bit fixed-point form holds.
#include <cstdint>

namespace kernels {

template <int BytesPerPixel>
class ImageColorCorrection {
public:
    using ProcessFn = void (*)(const ImageColorCorrection*, uint8_t* pixels, int width, int height, int pitch);

    ImageColorCorrection();

    void setMatrix(const double matrix[9]);
    void process(uint8_t* pixels, int width, int height, int pitch) const { m_process(this, pixels, width, height, pitch); }
    bool isPassThrough() const;

    // Largest coefficient magnitude the fixed-point form holds (32767 / 4096).
    static constexpr double kMaxCoefficient = 32767.0 / 4096.0;

private:
    static void processNothing(const ImageColorCorrection*, uint8_t*, int, int, int) {}
    static void processPortable(const ImageColorCorrection* self, uint8_t* pixels, int width, int height, int pitch);
    static void processSse2(const ImageColorCorrection* self, uint8_t* pixels, int width, int height, int pitch);

    alignas(16) int16_t m_vectors[3][8];   // 12 fractional bits, rotated layout
    int m_fixed[9];                        // the same coefficients by matrix index
    float m_matrix[9];
    ProcessFn m_process;
};

using ImageColorCorrectionBgra32_SSE2 = ImageColorCorrection<4>;
using ImageColorCorrectionBgr24_SSE2 = ImageColorCorrection<3>;

extern template class ImageColorCorrection<4>;
extern template class ImageColorCorrection<3>;

}  // namespace kernels
