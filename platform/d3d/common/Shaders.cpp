#include "platform/d3d/common/Shaders.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace d3d::shaders {

namespace {

// The position with y and z negated and w = 1 / (z + 1): after the divide a point (x, y, z)
// lands at x (1 + z), -y (1 + z), so a point behind the picture plane (z < 0) moves towards the
// centre and the picture lands upside down in the target. Colour and texture pass through.
void vsSimple(const VertexInput& in, raster::ClipVertex& out)
{
    out.pos[0] = in.position[0];
    out.pos[1] = -in.position[1];
    out.pos[2] = -in.position[2];
    out.pos[3] = 1.0f / (in.position[2] + 1.0f);
    for (int k = 0; k < 4; ++k)
        out.attr[k] = in.color[k];
    out.attr[4] = in.texcoord[0];
    out.attr[5] = in.texcoord[1];
}

// Position (already in clip space), colour and texture coordinate as they come.
void vsPass(const VertexInput& in, raster::ClipVertex& out)
{
    for (int k = 0; k < 4; ++k) {
        out.pos[k] = in.position[k];
        out.attr[k] = in.color[k];
    }
    out.attr[4] = in.texcoord[0];
    out.attr[5] = in.texcoord[1];
}

// Position and colour as they come; no texture coordinate.
void vsPassColour(const VertexInput& in, raster::ClipVertex& out)
{
    for (int k = 0; k < 4; ++k) {
        out.pos[k] = in.position[k];
        out.attr[k] = in.color[k];
    }
    out.attr[4] = out.attr[5] = 0.0f;
}

// The texture's colour with alpha 1, times the vertex colour.
void psCopy(const void* context, const float* attrs, float* rgba)
{
    const auto* ctx = static_cast<const PixelContext*>(context);
    raster::sample(ctx->texture, ctx->sampler, attrs[4], attrs[5], rgba);
    rgba[3] = 1.0f;
    for (int k = 0; k < 4; ++k)
        rgba[k] *= attrs[k];
}

// The texture's colour and alpha times the vertex colour (pictures and glyphs over a frame).
void psModulate(const void* context, const float* attrs, float* rgba)
{
    const auto* ctx = static_cast<const PixelContext*>(context);
    raster::sample(ctx->texture, ctx->sampler, attrs[4], attrs[5], rgba);
    for (int k = 0; k < 4; ++k)
        rgba[k] *= attrs[k];
}

void psCopyColor(const void*, const float* attrs, float* rgba)
{
    for (int k = 0; k < 4; ++k)
        rgba[k] = attrs[k];
}

const std::vector<ShaderFunction>& library()
{
    static const std::vector<ShaderFunction> functions{
        {"VS_SIMPLE", true, vsSimple, nullptr, false, {"POSITION", "COLOR", "TEXCOORD"}},
        {"VS_PASS", true, vsPass, nullptr, false, {"POSITION", "COLOR", "TEXCOORD"}},
        {"VS_PASS_COLOR", true, vsPassColour, nullptr, false, {"POSITION", "COLOR"}},
        {"PS_COPY", false, nullptr, psCopy, true, {}},
        {"PS_COPY_COLOR", false, nullptr, psCopyColor, false, {}},
        {"PS_MODULATE", false, nullptr, psModulate, true, {}},
    };
    return functions;
}

} // namespace

const ShaderFunction* findShaderFunction(const std::string& name)
{
    for (const ShaderFunction& f : library())
        if (name == f.name)
            return &f;
    return nullptr;
}

std::vector<std::uint8_t> inputSignature(const ShaderFunction& vertex)
{
    std::vector<std::uint8_t> bytes{'I', 'S', 'G', 'N'};
    for (const std::string& s : vertex.inputSemantics) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
    }
    return bytes;
}

int elementFloats(DXGI_FORMAT format)
{
    switch (format) {
    case DXGI_FORMAT_R32G32B32A32_FLOAT:
        return 4;
    case DXGI_FORMAT_R32G32B32_FLOAT:
        return 3;
    case DXGI_FORMAT_R32G32_FLOAT:
        return 2;
    default:
        return 0;
    }
}

bool signatureFed(const void* signature, std::size_t size, const std::vector<LayoutElement>& elements)
{
    const auto* bytes = static_cast<const char*>(signature);
    if (!bytes || size < 4 || std::memcmp(bytes, "ISGN", 4) != 0)
        return false;
    std::size_t at = 4;
    while (at < size) {
        const std::size_t end = std::string_view(bytes + at, size - at).find('\0');
        if (end == std::string_view::npos)
            return false;
        const std::string semantic(bytes + at, end);
        if (std::none_of(elements.begin(), elements.end(), [&](const LayoutElement& e) { return e.semantic == semantic; }))
            return false;
        at += end + 1;
    }
    return true;
}

bool fetchVertex(const std::vector<std::uint8_t>& bytes, std::size_t at, const std::vector<LayoutElement>& elements,
                 const std::vector<std::string>* consumed, VertexInput& in)
{
    for (const LayoutElement& e : elements) {
        if (consumed && std::find(consumed->begin(), consumed->end(), e.semantic) == consumed->end())
            continue;
        const int floats = elementFloats(e.format);
        const std::size_t from = at + e.offset;
        if (from + static_cast<std::size_t>(floats) * 4 > bytes.size())
            return false;
        float* to = nullptr;
        int room = 0;
        if (e.semantic == "POSITION") {
            to = in.position;
            room = 4;
        } else if (e.semantic == "COLOR") {
            to = in.color;
            room = 4;
        } else if (e.semantic == "TEXCOORD") {
            to = in.texcoord;
            room = 2;
        }
        if (to && e.semanticIndex == 0)
            std::memcpy(to, bytes.data() + from, static_cast<std::size_t>(std::min(floats, room)) * 4);
    }
    return true;
}

} // namespace d3d::shaders
