#pragma once
// The last-resort back end: a grey gradient, and each opaque textured quad copied as an
// upright rectangle scaled nearest-neighbour. Transparency, tilt and the reflection are dropped.
// Its rows run top-down.
#include "video/effects/RenderBase.h"

#include <vector>

class RenderSimple : public RenderBase {
public:
    RenderSimple();
    ~RenderSimple() override;
    TextureBase* CreateTexture() override;
    bool IsSoftware() override { return true; }
    bool Initialize(int width, int height) override;
    void Shutdown() override;
    bool GetBuffer(uint8_t* destination, bool* bottomUp) override;
    void DrawTexture(const float* vertices, TextureBase* texture) override;
    // destination: width x height x 4 bytes, the picture drawn in place.
    bool BeginScene(uint8_t* destination) override;
    bool EndScene() override;

private:
    uint8_t* m_target = nullptr; // not owned
    std::vector<uint8_t> m_scratch;
};
