#include "platform/d3d/d3d10/Pipeline.h"

namespace d3d::d3d10_impl {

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

} // namespace d3d::d3d10_impl
