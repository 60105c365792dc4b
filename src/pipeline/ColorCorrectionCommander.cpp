#include "pipeline/ColorCorrectionCommander.h"

#include "core/CommandPacket.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/VideoFrame.h"
#include "pipeline/ColorspaceConverterCommander.h"

#include <cmath>

namespace {
using Matrix = ColorCorrectionCommander::Matrix;

Matrix multiply(const Matrix& a, const Matrix& b)
{
    Matrix r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[i * 3 + j] += a[i * 3 + k] * b[k * 3 + j];
    return r;
}

Matrix inverse(const Matrix& m)
{
    const double c00 = m[4] * m[8] - m[5] * m[7], c01 = m[5] * m[6] - m[3] * m[8], c02 = m[3] * m[7] - m[4] * m[6];
    const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
    Matrix r{c00, m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
             c01, m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
             c02, m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
    for (double& v : r)
        v /= det;
    return r;
}
} // namespace

struct ColorCorrectionCommander::Handled : CommandList<Traced<ColorCorrectionSettingsCmd>> {};

ColorCorrectionCommander::ColorCorrectionCommander(CommandTarget* parent, const std::string& name)
    : CommandTarget(parent, name, false)
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(kKind);
}

bool ColorCorrectionCommander::buildMatrix(double v, double d, double theta, LumaStandard standard, Matrix& out)
{
    double kb, kg, kr;
    if (standard == LumaStandard::Bt601) {
        kb = 0.114, kg = 0.587, kr = 0.299;
    } else if (standard == LumaStandard::Bt709) {
        kb = 0.0722, kg = 0.7152, kr = 0.2126;
    } else {
        return false;
    }
    const Matrix m1{kb, kg, kr, 1 - kb, -kg, -kr, -kb, -kg, 1 - kr};
    const Matrix m2{v, 0, 0, 0, d * std::cos(theta), -d * std::sin(theta), 0, d * std::sin(theta), d * std::cos(theta)};
    out = multiply(multiply(inverse(m1), m2), m1);
    return true;
}

bool ColorCorrectionCommander::isNeutral(const Matrix& m)
{
    // Far below what moves a sample by one step after the kernel's fixed-point rounding.
    constexpr double kTolerance = 1e-9;
    for (int i = 0; i < 9; ++i)
        if (std::fabs(m[static_cast<std::size_t>(i)] - (i % 4 == 0 ? 1.0 : 0.0)) > kTolerance)
            return false;
    return true;
}

ColorCorrectionCommander::Matrix ColorCorrectionCommander::matrix()
{
    MutexLocker lock(m_lock);
    return m_matrix;
}

void ColorCorrectionCommander::on(const ColorCorrectionSettingsCmd& c)
{
    Matrix built;
    if (buildMatrix(c.luminance, c.colour, c.hue, c.standard, built)) {
        MutexLocker lock(m_lock);
        m_matrix = built;
        m_changed32 = m_changed24 = true;
        m_neutral = isNeutral(built);
    }
}

void ColorCorrectionCommander::OnStartCommandPacket(CommandPacket* packet)
{
    log("ColorCorrectionCommander::OnStartCommandPacket");
    CommandTarget::OnStartCommandPacket(packet);
}

void ColorCorrectionCommander::OnStopCommandPacket()
{
    log("ColorCorrectionCommander::OnStopCommandPacket");
    CommandTarget::OnStopCommandPacket();
}

void ColorCorrectionCommander::ReceivePacket(Packet* packet, int inPin)
{
    if (dropUnlessStarted(packet, "ColorCorrectionCommander"))
        return;
    if (packet->type != Packet::Video || inPin != VideoPin) {
        sendPacket(packet, inPin);
        return;
    }
    auto* frame = static_cast<VideoFrame*>(packet);
    bool neutral = false;
    {
        MutexLocker lock(m_lock);
        neutral = m_neutral;
    }
    // A YUV picture is corrected in RGB, converted once; with no correction it stays as it is.
    if (!neutral && frame->pixelFormat == PixelYUV12) {
        frame = ColorspaceConverterCommander::asRgb32(frame);
        if (!frame)
            return;
    }
    if (frame->pixelFormat == PixelRGB24 || frame->pixelFormat == PixelRGB32) {
        const bool wide = frame->pixelFormat == PixelRGB32;
        {
            MutexLocker lock(m_lock);
            bool& changed = wide ? m_changed32 : m_changed24;
            if (changed) {
                if (wide)
                    m_corrector32.setMatrix(m_matrix.data());
                else
                    m_corrector24.setMatrix(m_matrix.data());
                changed = false;
            }
        }
        if (wide)
            m_corrector32.process(frame->data, frame->width, frame->height, frame->stride);
        else
            m_corrector24.process(frame->data, frame->width, frame->height, frame->stride);
    }
    sendPacket(frame, VideoPin);
}
