#pragma once
// One picture held by a render back end. The base keeps the picture and texture sizes: the
// texture is the smallest power of two in each direction that holds the picture, and the
// extents say how much of it the picture covers.
#include <cstdint>

class TextureBase {
public:
    TextureBase();
    virtual ~TextureBase();
    TextureBase(const TextureBase&) = delete;
    TextureBase& operator=(const TextureBase&) = delete;

    virtual void Release();
    // Stores the size and bits per pixel (24 or 32) and computes the texture size and extents.
    virtual bool Create(int width, int height, int bitsPerPixel);
    // Replaces the picture: width x height pixels of the created size and bits.
    virtual void NewImage(const uint8_t* pixels);
    // The next picture written in place: for a 32-bit texture, a buffer of width x height pixels
    // in rows of width x 4 bytes to fill, then CommitImage. nullptr where the back end has none
    // to offer; the picture then goes through NewImage.
    virtual uint8_t* MapImage();
    virtual void CommitImage();

    int width() const { return m_width; }
    int height() const { return m_height; }
    int bitsPerPixel() const { return m_bits; }
    int textureWidth() const { return m_textureWidth; }
    int textureHeight() const { return m_textureHeight; }
    float uExtent() const { return m_uExtent; }
    float vExtent() const { return m_vExtent; }
    bool bottomUp() const { return m_bottomUp; }
    void setBottomUp(bool bottomUp) { m_bottomUp = bottomUp; }
    void setUsePbo(bool use) { m_usePbo = use; }
    bool usePbo() const { return m_usePbo; }
    void setMipmapMode(int mode) { m_mipmapMode = mode; }
    int mipmapMode() const { return m_mipmapMode; }
    void setCheck(bool check) { m_check = check; }

protected:
    int m_width = 0;
    int m_height = 0;
    int m_bits = 0;
    int m_textureWidth = 0;
    int m_textureHeight = 0;
    float m_uExtent = 0.0f;
    float m_vExtent = 0.0f;
    bool m_usePbo = true;
    int m_mipmapMode = 0;
    bool m_check = false;
    bool m_bottomUp = false;
};
