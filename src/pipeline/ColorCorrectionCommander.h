#pragma once
// Applies the luminance, saturation and hue correction of the colour correction window to
// every RGB picture, through one 3x3 matrix on (B, G, R). A YUV12 picture is converted to RGB32
// for it only while the matrix corrects anything.
#include "core/CommandTarget.h"
#include "core/PixelFormat.h"
#include "os/Mutex.h"
#include "video/kernels/ImageColorCorrection.h"

#include <array>

class ColorCorrectionSettingsCmd;

class ColorCorrectionCommander : public CommandTarget {
public:
    static constexpr CommanderKind kKind = CommanderKind::ColorCorrection;
    using Matrix = std::array<double, 9>;

    ColorCorrectionCommander(CommandTarget* parent, const std::string& name);

    struct Handled;
    void on(const ColorCorrectionSettingsCmd& c);

    void ReceivePacket(Packet* packet, int inPin) override;
    void OnStartCommandPacket(CommandPacket* packet) override;
    void OnStopCommandPacket() override;

    // inverse(M1) x M2 x M1 for the luma weights of the standard; false for a number outside
    // the family.
    static bool buildMatrix(double luminance, double colour, double hue, LumaStandard standard, Matrix& out);
    Matrix matrix();
    // The matrix leaves every colour as it is.
    static bool isNeutral(const Matrix& m);

private:
    Mutex m_lock;
    Matrix m_matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
    bool m_changed32 = false;
    bool m_changed24 = false;
    bool m_neutral = true;
    kernels::ImageColorCorrectionBgra32_SSE2 m_corrector32;
    kernels::ImageColorCorrectionBgr24_SSE2 m_corrector24;
};
