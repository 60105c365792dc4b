#pragma once
// The OpenGL back end: fixed-function OpenGL 1.1 drawing, with pixel buffer objects for an
// asynchronous read-back and texture uploads where the driver has them. RenderGlWin owns the
// context: an off-screen EGL surface of 32-bit RGBA without depth buffer, made current on the
// thread that draws.
#include "video/effects/RenderBase.h"
#include "video/effects/TextureBase.h"

#include <functional>
#include <optional>
#include <string>

class RenderGl : public RenderBase {
public:
    RenderGl();
    ~RenderGl() override;

    bool LoadExtensions() override;
    // Deletes the read-back buffers.
    void Release() override;
    TextureBase* CreateTexture() override;
    void ResetReadback() override { Release(); }
    bool Initialize(int width, int height) override;
    bool GetBuffer(uint8_t* destination, bool* bottomUp) override;
    void DrawColored(const float* vertices) override;
    void DrawTexture(const float* vertices, TextureBase* texture) override;
    bool BeginScene(uint8_t* destination) override;
    bool EndScene() override;
    void SetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override;

    void setCheckErrors(bool on) { m_checkErrors = on; }
    void setQuiet(bool on) { m_quiet = on; }
    void setShowWindow(bool on) { m_showWindow = on; }
    bool pboSupported() const { return m_pboSupported; }
    bool fboSupported() const { return m_fboSupported; }

protected:
    // Logs a pending GL error under the call's label (when error checks are on).
    void checkGl(const char* label) const;
    void createReadbackBuffers();

    unsigned m_pbo[2] = {0, 0};
    bool m_pboHasPicture[2] = {false, false};
    int m_pboSize = 0;
    int m_readIndex = 0;
    int m_copyIndex = 1;
    bool m_checkErrors = true;
    bool m_quiet = false;
    bool m_showWindow = false;
};

class RenderGlWin : public RenderGl {
public:
    // Steps of Initialize that a test can make fail, and a version string it can stand in.
    struct Seams {
        std::function<bool(const std::string& step)> fail; // "display", "surface", "context", "current"
        std::optional<std::string> version;
    };

    RenderGlWin();
    explicit RenderGlWin(Seams seams);
    ~RenderGlWin() override;

    bool LoadExtensions() override;
    bool Initialize(int width, int height) override;
    void Shutdown() override;
    bool BeginScene(uint8_t* destination) override;
    bool EndScene() override;

    // The version string the driver reported (empty before Initialize).
    const std::string& version() const { return m_version; }

private:
    bool failing(const char* step) const { return m_seams.fail && m_seams.fail(step); }
    void logEglError(const char* label) const;

    Seams m_seams;
    void* m_display = nullptr; // EGLDisplay
    void* m_surface = nullptr; // EGLSurface
    void* m_context = nullptr; // EGLContext
    std::string m_version;
};

class TextureGl : public TextureBase {
public:
    ~TextureGl() override;
    void Release() override;
    bool Create(int width, int height, int bitsPerPixel) override;
    void NewImage(const uint8_t* pixels) override;
    // With an unpack buffer and 32 bits: the buffer, mapped for writing; the commit hands it
    // to the texture.
    uint8_t* MapImage() override;
    void CommitImage() override;
    unsigned name() const { return m_name; }

private:
    // The picture into the texture from source, or from the bound unpack buffer where null.
    void upload(const uint8_t* source);

    unsigned m_name = 0;
    unsigned m_unpackPbo = 0;
    int m_unpackPboSize = 0;
    bool m_mapped = false;
};
