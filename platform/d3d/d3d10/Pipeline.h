#pragma once
// Inside the simulated Direct3D 10: the shader programs its effect compiler knows (the library
// of common/Shaders.h), the state an applied effect pass leaves on the device, and the device
// calls the effect makes.
#include "platform/d3d/common/Shaders.h"
#include "platform/d3d/d3d10/D3d10.h"

namespace d3d::d3d10_impl {

using shaders::findShaderFunction;
using shaders::inputSignature;
using shaders::kVertexAttrs;
using shaders::PixelContext;
using shaders::ShaderFunction;
using shaders::VertexInput;
using shaders::VertexProgram;

// The device's drawing state that an applied pass sets.
struct PassState {
    const ShaderFunction* vertex = nullptr;
    const ShaderFunction* pixel = nullptr;
    raster::Blend blend;
    raster::Sampler sampler;
};

// The simulated device's own calls (the argument must be a device of this library).
void applyPass(ID3D10Device* device, const PassState& pass, ID3D10ShaderResourceView* texture);

} // namespace d3d::d3d10_impl
