#include "platform/dshow/NullRenderer.h"

NullRenderer::NullRenderer() : Filter(CLSID_NullRenderer) { addPin(PINDIR_INPUT, "In"); }

HRESULT NullRenderer::checkInputType(const Pin&, const AM_MEDIA_TYPE&) const { return S_OK; }

HRESULT NullRenderer::receive(Pin&, MediaSample&)
{
    ++m_received;
    return S_OK;
}
