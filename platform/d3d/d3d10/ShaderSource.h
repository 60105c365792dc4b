#pragma once
// The source text of the vertex program the simulated Direct3D 10 knows as VS_SIMPLE, with its
// input and output structures, for effects to put before their own pixel programs and
// techniques (effectWithVsSimple joins the parts).
#include <string>

namespace d3d {

inline constexpr char kVsSimpleSource[] = R"(struct VS_INPUT
{
    float4 Pos : POSITION;
    float4 Color : COLOR;
    float2 Tex : TEXCOORD;
};
struct PS_INPUT
{
    float4 Pos : SV_POSITION;
    float4 Color : COLOR;
    float2 Tex : TEXCOORD;
};
PS_INPUT VS_SIMPLE(VS_INPUT input)
{
    PS_INPUT output = (PS_INPUT)0;
    output.Pos = input.Pos;
    output.Pos.z = -input.Pos.z;
    output.Pos.y = -input.Pos.y;
    output.Pos.w = 1.0f / (input.Pos.z + 1.0f);
    output.Color = input.Color;
    output.Tex = input.Tex;
    return output;
}
)";

// An effect's text: its declarations, the VS_SIMPLE program, then its pixel programs and
// techniques.
inline std::string effectWithVsSimple(const char* declarations, const char* rest)
{
    return std::string(declarations) + kVsSimpleSource + rest;
}

} // namespace d3d
