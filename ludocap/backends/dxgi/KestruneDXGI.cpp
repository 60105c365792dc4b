#include "ludocap/backends/dxgi/KestruneDXGI.h"

#include "ludocap/backends/dxgi/DXGIWrapper.h"
#include "ludocap/core/AgentLog.h"
#include "ludocap/core/SharedSection.h"

#include <algorithm>
#include <cstring>

bool CKestruneDXGI::FindDll(const char* name)
{
    dxgiWrapper().takeLoadedModule();
    if (m_module && !m_owns)
        return true;
    return CKestruneGraphX::FindDll(name);
}

bool CKestruneDXGI::HookFunctions()
{
    if (!m_module || dxgiWrapper().hooked())
        return false;
    const bool hooked = dxgiWrapper().HookFunctions();
    if (hooked)
        Debug_Info("CKestruneGraphX::HookFunctions done.\r\n");
    return hooked;
}

void CKestruneDXGI::InitCaps()
{
    sg_Dll->SetBPP(24);
}

namespace {
// One row: four bytes in, three out (B, G, R); the red byte sits at red in the source.
template <int red> void convertRow(const uint8_t* in, uint8_t* out, int pixels)
{
    for (int x = 0; x < pixels; ++x, in += 4, out += 3) {
        out[0] = in[2 - red];
        out[1] = in[1];
        out[2] = in[red];
    }
}
} // namespace

long convertMappedFrame(d3d::DXGI_FORMAT format, const void* data, d3d::UINT pitch, d3d::UINT width, d3d::UINT height,
                        ludocap::SharedFrameBuffer& buffer)
{
    const bool rgba = format == d3d::DXGI_FORMAT_R8G8B8A8_UNORM || format == d3d::DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
    const bool bgra = format == d3d::DXGI_FORMAT_B8G8R8A8_UNORM;
    uint8_t* view = buffer.frameView();
    if ((!rgba && !bgra) || !data || !view || buffer.bytesPerPixel != 3)
        return d3d::E_FAIL;
    const int copyWidth = std::min<int>(buffer.width, static_cast<int>(width));
    const auto* source = static_cast<const uint8_t*>(data);
    for (int r = 0; r < buffer.height; ++r) {
        uint8_t* out = view + static_cast<std::size_t>(r) * buffer.stride;
        const int sourceRow = buffer.height - 1 - r;
        int copied = 0;
        if (sourceRow < static_cast<int>(height)) {
            const uint8_t* in = source + static_cast<std::size_t>(sourceRow) * pitch;
            if (rgba)
                convertRow<0>(in, out, copyWidth);
            else
                convertRow<2>(in, out, copyWidth);
            copied = copyWidth;
        }
        std::memset(out + static_cast<std::size_t>(copied) * 3, 0, static_cast<std::size_t>(buffer.width - copied) * 3);
    }
    return d3d::S_OK;
}
