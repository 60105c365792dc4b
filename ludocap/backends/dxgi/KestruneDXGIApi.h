#pragma once
// The frame information and the readback of a DXGI back end over one API's calls (Api: the
// Direct3D 10 or 11 ones, see StagingRing.h, plus the device and texture interface ids, the
// names its log lines carry, open(device) and close() around the calls of one readback).
#include "ludocap/backends/dxgi/DXGIWrapper.h"
#include "ludocap/backends/dxgi/StagingRing.h"
#include "ludocap/core/SharedSection.h"

template <class Api> class CKestruneDXGIApi : public CKestruneDXGI {
public:
    using Texture = typename Api::Texture;
    using Desc = typename Api::Desc;

    void FreeDll() override
    {
        Debug_Info("%s::FreeDll: enter.\r\n", Api::kClass);
        if (!m_module)
            return;
        UnhookFunctions();
        Debug_Info("%s::FreeDll: done.\r\n", Api::kClass);
        CKestruneGraphX::FreeDll();
    }
    // The driver reads frames through GetFrameRing only.
    long GetFrame(ludocap::SharedFrameBuffer&, int) override { return 0; }
    void UnhookFunctions() override
    {
        m_ring.release();
        dxgiWrapper().UnhookFunctions();
        CKestruneGraphX::UnhookFunctions();
    }
    const char* GetDllName() const override { return Api::kDllName; }

    uint32_t GetFrameInfo(FrameSize& size) override
    {
        if (!m_pSwapChain) {
            Debug_Info(" %s::GetFrameInfo SwapChain is null\r\n", Api::kClass);
            return 0;
        }
        typename Api::Device* device = nullptr;
        d3d::HRESULT result = m_pSwapChain->GetDevice(Api::kDeviceIid, reinterpret_cast<void**>(&device));
        if (d3d::FAILED(result)) {
            Debug_Info(" %s::GetFrameInfo GetDevice failed 0x%x\r\n", Api::kClass, static_cast<unsigned>(result));
            return 0;
        }
        m_pDevice = device;
        Texture* backBuffer = nullptr;
        result = m_pSwapChain->GetBuffer(0, Api::kTextureIid, reinterpret_cast<void**>(&backBuffer));
        if (d3d::FAILED(result)) {
            Debug_Info("%s:GetFrameInfo:m_pSwapChain->GetBackBuffer FAIL 0x%x\r\n", Api::kShort, static_cast<unsigned>(result));
            device->Release();
            return 0;
        }
        Desc desc{};
        backBuffer->GetDesc(&desc);
        backBuffer->Release();
        m_format = desc.Format;
        m_sampleCount = desc.SampleDesc.Count;
        size.width = static_cast<int32_t>(desc.Width);
        size.height = static_cast<int32_t>(desc.Height);
        m_infoSize = size;
        sg_Dll->SetBPP(24);
        Debug_Info("%s::GetFrameInfo: backBuffer->GetDesc format 0x%x cx=%d cy=%d MipLevels=%d, MultiSampleQuality=%d, "
                   "MultiSampleCount=%d\r\n",
                   Api::kClass, static_cast<unsigned>(desc.Format), desc.Width, desc.Height, desc.MipLevels,
                   desc.SampleDesc.Quality, desc.SampleDesc.Count);
        d3d::DXGI_SWAP_CHAIN_DESC chain{};
        if (d3d::FAILED(m_pSwapChain->GetDesc(&chain)) || !chain.OutputWindow) {
            Debug_Info("%s:SwapChain->GetDesc HWND is NULL\r\n", Api::kShort);
            device->Release();
            return 0;
        }
        Api api;
        api.device = device;
        result = m_ring.remake(api, desc);
        device->Release();
        if (d3d::FAILED(result)) {
            Debug_Info("FAILED GetFrameInfo:CreateTexture2D  0x%x\r\n", static_cast<unsigned>(result));
            return 0;
        }
        m_window = chain.OutputWindow;
        return m_window;
    }

    long GetFrameRing(ludocap::SharedFrameBuffer& buffer, int) override
    {
        Texture* backBuffer = nullptr;
        d3d::HRESULT result =
            m_pSwapChain ? m_pSwapChain->GetBuffer(0, Api::kTextureIid, reinterpret_cast<void**>(&backBuffer)) : d3d::E_POINTER;
        if (d3d::FAILED(result)) {
            Debug_Info("FAILED GetFrameRing::GetBuffer  0x%x\r\n", static_cast<unsigned>(result));
            return result;
        }
        typename Api::Device* device = nullptr;
        result = m_pSwapChain->GetDevice(Api::kDeviceIid, reinterpret_cast<void**>(&device));
        if (d3d::FAILED(result)) {
            Debug_Info("FAILED GetFrameRing::GetDevice  0x%x\r\n", static_cast<unsigned>(result));
            backBuffer->Release();
            return result;
        }
        m_pDevice = device;
        Api api;
        // Without the API's means of copying nothing is copied: the frame buffer still holds an
        // older picture, which must not be handed on as this frame.
        if (!api.open(device)) {
            backBuffer->Release();
            device->Release();
            return d3d::E_FAIL;
        }
        result = m_ring.readBack(api, backBuffer, m_sampleCount != 1, m_format, buffer);
        api.close();
        device->Release();
        const FrameSize read = m_ring.lastSize();
        if (d3d::SUCCEEDED(result) && (read.width != m_infoSize.width || read.height != m_infoSize.height)) {
            // A back buffer of another size than the frame information says (a new swap chain, a
            // resize not seen): the frame information and the mappings follow it next frame.
            clearFrameInfoReady();
            sg_SharedFrame->m_bSizeChanged = 1;
        }
        return result;
    }

    // Stored by the detours for the frame; holds no reference.
    typename Api::Device* m_pDevice = nullptr;

    int ringCounter() const { return m_ring.counter(); }
    Texture* stagingA() const { return m_ring.a(); }
    Texture* stagingB() const { return m_ring.b(); }
    const Texture* lastRead() const { return m_ring.lastRead(); }

private:
    StagingRing<Api> m_ring;
    d3d::DXGI_FORMAT m_format = d3d::DXGI_FORMAT_UNKNOWN;
    d3d::UINT m_sampleCount = 1;
    FrameSize m_infoSize;
    d3d::HWND m_window = 0;
};
