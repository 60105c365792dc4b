#include "platform/d3d/dxgi/Dxgi.h"

#include "platform/d3d/common/Faults.h"

#include <mutex>

namespace d3d {

namespace {

std::mutex g_adaptersMutex;
std::vector<std::string>& adapterList()
{
    static std::vector<std::string> list{"Simulated Direct3D 10 Adapter"};
    return list;
}

class Adapter final : public RefCounted<IDXGIAdapter> {
public:
    explicit Adapter(std::string description) : m_description(std::move(description)) {}
    HRESULT GetDesc(DXGI_ADAPTER_DESC* desc) override
    {
        if (!desc)
            return E_INVALIDARG;
        if (HRESULT f = injectedFault("IDXGIAdapter::GetDesc"); FAILED(f))
            return f;
        *desc = DXGI_ADAPTER_DESC{};
        // Latin-1 text widened; the last character stays 0.
        for (std::size_t i = 0; i < m_description.size() && i + 1 < 128; ++i)
            desc->Description[i] = static_cast<unsigned char>(m_description[i]);
        desc->VendorId = 0x1af4;
        desc->DedicatedVideoMemory = 256u << 20;
        return S_OK;
    }

private:
    std::string m_description;
};

class Factory final : public RefCounted<IDXGIFactory> {
public:
    HRESULT EnumAdapters(UINT index, IDXGIAdapter** adapter) override
    {
        if (!adapter)
            return DXGI_ERROR_INVALID_CALL;
        *adapter = nullptr;
        if (HRESULT f = injectedFault("IDXGIFactory::EnumAdapters"); FAILED(f))
            return f;
        const std::vector<std::string> list = dxgi_sim::adapters();
        if (index >= list.size())
            return DXGI_ERROR_NOT_FOUND;
        *adapter = new Adapter(list[index]);
        return S_OK;
    }
};

} // namespace

HRESULT CreateDXGIFactory(REFIID riid, void** factory)
{
    if (!factory)
        return E_POINTER;
    *factory = nullptr;
    if (HRESULT f = injectedFault("CreateDXGIFactory"); FAILED(f))
        return f;
    if (!(riid == IID_IDXGIFactory))
        return E_NOINTERFACE;
    *factory = static_cast<IDXGIFactory*>(new Factory());
    return S_OK;
}

int formatBytes(DXGI_FORMAT format)
{
    switch (format) {
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
    case DXGI_FORMAT_B8G8R8A8_UNORM:
        return 4;
    case DXGI_FORMAT_D16_UNORM:
        return 2;
    default:
        return 0;
    }
}

namespace dxgi_sim {

void setAdapters(std::vector<std::string> descriptions)
{
    std::lock_guard<std::mutex> lock(g_adaptersMutex);
    adapterList() = std::move(descriptions);
}

std::vector<std::string> adapters()
{
    std::lock_guard<std::mutex> lock(g_adaptersMutex);
    return adapterList();
}

} // namespace dxgi_sim

} // namespace d3d
