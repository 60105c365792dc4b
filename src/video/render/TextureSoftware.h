#pragma once
// A picture kept as a plain array of 32-bit pixels for the software back ends. Its texture size
// is the picture size, so both extents are 1.
#include "video/effects/TextureBase.h"

#include <vector>

class TextureSoftware : public TextureBase {
public:
    ~TextureSoftware() override;
    void Release() override;
    bool Create(int width, int height, int bitsPerPixel) override;
    // 32 bits: copied; 24 bits: widened to 32; other depths are ignored.
    void NewImage(const uint8_t* pixels) override;
    // 32 bits: the texture's own pixels, which the software back ends draw from.
    uint8_t* MapImage() override;

    const uint8_t* pixels() const { return m_pixels.empty() ? nullptr : m_pixels.data(); }
    int pitch() const { return m_width * 4; }

private:
    std::vector<uint8_t> m_pixels;
};
