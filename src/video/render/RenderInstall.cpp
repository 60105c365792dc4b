#include "video/render/RenderInstall.h"

#include "video/effects/RendererFactory.h"
#include "video/render/RenderD3D10.h"
#include "video/render/RenderEffectScene.h"
#include "video/render/RenderGl.h"
#include "video/render/RenderSimple.h"
#include "video/render/RenderSoftware.h"

namespace render_install {

void installBackEnds()
{
    effects_render::installRenderer(RenderBase::KindDx10, [] { return new RenderDx10Win(); });
    effects_render::installRenderer(RenderBase::KindOpenGl, [] { return new RenderGlWin(); });
    effects_render::installRenderer(RenderBase::KindSoftware, [] { return new RenderSoftware(); });
    effects_render::installRenderer(RenderBase::KindSimple, [] { return new RenderSimple(); });
    effects_render::installEffect([] { return new RenderEffectScene(); });
}

void removeBackEnds()
{
    effects_render::installRenderer(RenderBase::KindDx10, nullptr);
    effects_render::installRenderer(RenderBase::KindOpenGl, nullptr);
    effects_render::installRenderer(RenderBase::KindSoftware, nullptr);
    effects_render::installRenderer(RenderBase::KindSimple, nullptr);
    effects_render::installEffect(nullptr);
}

} // namespace render_install
