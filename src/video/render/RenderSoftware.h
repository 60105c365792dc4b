#pragma once
// The software back end: the scene is drawn with the software rasteriser straight into the
// output frame, whose rows then run bottom-up.
#include "video/effects/RenderBase.h"

namespace softraster {
struct Context;
}

class RenderSoftware : public RenderBase {
public:
    RenderSoftware();
    ~RenderSoftware() override;
    TextureBase* CreateTexture() override;
    bool IsSoftware() override { return true; }
    bool Initialize(int width, int height) override;
    void Shutdown() override;
    // The picture is already in the frame: nothing to copy.
    bool GetBuffer(uint8_t* destination, bool* bottomUp) override;
    void DrawColored(const float* vertices) override;
    void DrawTexture(const float* vertices, TextureBase* texture) override;
    // destination: width x height x 4 bytes, drawn in place.
    bool BeginScene(uint8_t* destination) override;
    bool EndScene() override;

private:
    softraster::Context* m_context = nullptr; // owned
    bool m_inScene = false;
};
