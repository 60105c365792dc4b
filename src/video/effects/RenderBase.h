#pragma once
// The render back end that the effect stage draws its scene through. The base gives every
// operation a harmless answer; each back end overrides what it does.
//
// Error form of src/video: an operation that can fail answers bool (true on success) and logs
// one line; a getter with nothing to give answers null or an empty value. The back ends read
// the HRESULTs of the simulated Direct3D 10 libraries (platform/d3d) and the OpenGL and EGL
// error codes into that bool, with the code in the log line. The kernels (kernels/) have
// preconditions, not failures; the few that check a shape answer false or 0 and write nothing.
// The effect stage catches and logs whatever a back end throws at its start (the back end is
// dropped and the next one tried; catch-all: back-end-start) and while it draws a scene
// (catch-all: scene). A crash flag in the settings is
// set around a hardware back end's start and its first scene, so one that took the process
// down there is not chosen at the next start.
#include <cstdint>

class TextureBase;

class RenderBase {
public:
    // Back-end kinds, which are also the renderer codes of the effect stage's setting.
    enum Kind : int { KindNone = 0, KindSimple = 1, KindSoftware = 2, KindOpenGl = 3, KindDx10 = 4, KindOpenGlWindow = 5 };

    RenderBase();
    virtual bool LoadExtensions();
    virtual void Release();
    virtual ~RenderBase();
    // A new texture for the caller to own; null when the back end has none.
    virtual TextureBase* CreateTexture();
    virtual void ResetReadback();
    virtual bool IsSoftware();
    // Stores the size; a back end also sets its largest texture size here.
    virtual bool Initialize(int width, int height);
    virtual void Shutdown();
    // Reads the last picture into destination (width x height x 4 bytes); bottomUp tells the
    // row order. False when no picture is there to read.
    virtual bool GetBuffer(uint8_t* destination, bool* bottomUp);
    // Four vertices of x, y, z, r, g, b, a.
    virtual void DrawColored(const float* vertices);
    // Four vertices of x, y, z, u, v.
    virtual void DrawTexture(const float* vertices, TextureBase* texture);
    virtual bool BeginScene(uint8_t* destination);
    virtual bool EndScene();
    virtual void Flush();
    virtual void SetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);

    RenderBase(const RenderBase&) = delete;
    RenderBase& operator=(const RenderBase&) = delete;

    // Corner colours as red, green, blue triples: top left, top right, bottom left, bottom right.
    void SetBackgroundColors(const float* colors);
    // Replaces the background picture; false when it is larger than the largest texture.
    bool SetBackgroundImage(const uint8_t* pixels, int width, int height, int bitsPerPixel);
    bool supportsSize(int width, int height) const;

    int kind() const { return m_kind; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int maxTextureWidth() const { return m_maxTextureWidth; }
    int maxTextureHeight() const { return m_maxTextureHeight; }
    void setUsePbo(bool use) { m_usePbo = use; }
    bool usePbo() const { return m_usePbo; }
    void setMipmapMode(int mode) { m_mipmapMode = mode; }
    int mipmapMode() const { return m_mipmapMode; }
    const float* backgroundColors() const { return m_background; }
    // True while GetBuffer hands out the picture of the call before (an asynchronous read-back
    // ring): the caller stamps it with that earlier picture's time.
    bool deliversPreviousPicture() const { return m_readbackLag; }
    TextureBase* backgroundTexture() const { return m_backgroundTexture; }

protected:
    // Copies the renderer's PBO, mipmap and check switches into a texture just made.
    void setUpTexture(TextureBase* texture) const;

    int m_kind = KindNone;
    int m_width = 0;
    int m_height = 0;
    float m_background[12] = {};
    TextureBase* m_backgroundTexture = nullptr; // owned
    int m_maxTextureWidth = 0;
    int m_maxTextureHeight = 0;
    bool m_fboSupported = false;
    bool m_pboSupported = false;
    bool m_usePbo = true;
    int m_mipmapMode = 0;
    bool m_checkTextures = false;
    bool m_readbackLag = false;
    uint8_t m_color[4] = {128, 128, 128, 255};
};
