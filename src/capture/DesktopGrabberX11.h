#pragma once
// The desktop grabber over X11: XShm for the picture (a plain XGetImage when the server has no
// shared memory), XFixes for the cursor image.
#include "capture/DesktopGrabberBase.h"

#include <vector>

struct _XDisplay;
struct _XImage;

class DesktopGrabberX11 : public DesktopGrabberBase {
public:
    DesktopGrabberX11(bool drawCursor, const std::uint8_t* highlight, int highlightWidth, int highlightHeight,
                      const char* display);
    ~DesktopGrabberX11() override;
    void grab(std::uint8_t* destination, int left, int top, int width, int height) override;
    void screenSize(int& width, int& height) override;

private:
    void ensureImage(int width, int height);
    void releaseImage();
    void drawCursor(std::uint8_t* destination, int left, int top, int width, int height, int& cursorX, int& cursorY);
    _XDisplay* m_display = nullptr;
    unsigned long m_root = 0;
    bool m_shm = false;
    bool m_xfixes = false;
    _XImage* m_image = nullptr;
    struct ShmSegment;
    std::unique_ptr<ShmSegment> m_segment;
    int m_imageWidth = 0, m_imageHeight = 0;
};
