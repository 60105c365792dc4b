#include "video/effects/RendererFactory.h"

#include "video/effects/RenderBase.h"

#include <array>
#include <mutex>

namespace effects_render {
namespace {

struct Installed {
    std::mutex mutex;
    std::array<RendererMaker, 5> renderers; // by code
    EffectMaker effect;
    ImageLoader imageLoader;
};

Installed& installed()
{
    static Installed instance;
    return instance;
}

RenderBase* make(int code)
{
    RendererMaker maker;
    {
        std::lock_guard lock(installed().mutex);
        maker = installed().renderers[static_cast<std::size_t>(code)];
    }
    return maker ? maker() : nullptr;
}

} // namespace

void installRenderer(int code, RendererMaker maker)
{
    if (code < RenderBase::KindSimple || code > RenderBase::KindDx10)
        return;
    std::lock_guard lock(installed().mutex);
    installed().renderers[static_cast<std::size_t>(code)] = std::move(maker);
}

void installEffect(EffectMaker maker)
{
    std::lock_guard lock(installed().mutex);
    installed().effect = std::move(maker);
}

void installImageLoader(ImageLoader loader)
{
    std::lock_guard lock(installed().mutex);
    installed().imageLoader = std::move(loader);
}

RenderBase* makeDx10Render()
{
    return make(RenderBase::KindDx10);
}

RenderBase* makeOpenGlRender()
{
    return make(RenderBase::KindOpenGl);
}

RenderBase* makeSoftwareRender()
{
    return make(RenderBase::KindSoftware);
}

RenderBase* makeSimpleRender()
{
    return make(RenderBase::KindSimple);
}

RenderEffect* makeEffect()
{
    EffectMaker maker;
    {
        std::lock_guard lock(installed().mutex);
        maker = installed().effect;
    }
    return maker ? maker() : nullptr;
}

bool loadImage(const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height)
{
    ImageLoader loader;
    {
        std::lock_guard lock(installed().mutex);
        loader = installed().imageLoader;
    }
    return loader && loader(path, pixels, width, height);
}

} // namespace effects_render
