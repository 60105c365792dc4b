#pragma once
// Where the effect stage gets its render back ends, its scene and its background picture
// from. The back ends live above the stage; the program installs a maker for each renderer
// code it has. Without one a maker answers null and the stage runs without that back end.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class RenderBase;
class RenderEffect;

namespace effects_render {

using RendererMaker = std::function<RenderBase*()>;
using EffectMaker = std::function<RenderEffect*()>;
// Fills pixels with width x height 32-bit ARGB values, rows top-down; false when the file
// cannot be read as a picture.
using ImageLoader = std::function<bool(const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height)>;

// code: RenderBase::Kind 1 (simple), 2 (software), 3 (OpenGL), 4 (Direct3D 10). An empty maker
// removes the installed one.
void installRenderer(int code, RendererMaker maker);
void installEffect(EffectMaker maker);
void installImageLoader(ImageLoader loader);

RenderBase* makeDx10Render();
RenderBase* makeOpenGlRender();
RenderBase* makeSoftwareRender();
RenderBase* makeSimpleRender();
RenderEffect* makeEffect();
bool loadImage(const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height);

} // namespace effects_render
