#pragma once
// A device and a swap chain for it in one call, as the Direct3D 10 and 11 libraries offer it:
// the device is made by create, the swap chain by a new DXGI factory. On failure nothing is
// handed out and nothing is left alive.
#include "platform/d3d/dxgi/Dxgi.h"

namespace d3d {

template <class Device, class Create>
HRESULT createDeviceAndSwapChain(Create create, DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain, Device** device)
{
    if (swapChain)
        *swapChain = nullptr;
    if (device)
        *device = nullptr;
    if (!swapChain || !device || !desc)
        return E_INVALIDARG;
    Device* made = nullptr;
    if (HRESULT result = create(&made); FAILED(result))
        return result;
    IDXGIFactory* factory = nullptr;
    HRESULT result = CreateDXGIFactory(IID_IDXGIFactory, reinterpret_cast<void**>(&factory));
    if (SUCCEEDED(result)) {
        result = factory->CreateSwapChain(made, desc, swapChain);
        factory->Release();
    }
    if (FAILED(result)) {
        made->Release();
        return result;
    }
    *device = made;
    return S_OK;
}

} // namespace d3d
