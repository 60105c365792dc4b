#include "platform/d3d/dxgi/Dxgi.h"

#include "platform/d3d/common/Faults.h"
#include "platform/d3d/common/Surface.h"

#include <atomic>
#include <mutex>

namespace d3d {

namespace {

std::mutex g_adaptersMutex;
std::vector<std::string>& adapterList()
{
    static std::vector<std::string> list{"Simulated Direct3D 10 Adapter"};
    return list;
}

std::mutex g_screenMutex;
dxgi_sim::Screen& screen()
{
    static dxgi_sim::Screen s;
    return s;
}
std::atomic<UINT> g_presents{0};

// The private-data and parent methods every DXGI object has; the simulation keeps no private
// data and names no parent.
template <class Interface> class DxgiObject : public RefCounted<Interface> {
public:
    HRESULT SetPrivateData(REFIID, UINT, const void*) override { return S_OK; }
    HRESULT SetPrivateDataInterface(REFIID, const IUnknown*) override { return S_OK; }
    HRESULT GetPrivateData(REFIID, UINT* size, void*) override
    {
        if (size)
            *size = 0;
        return DXGI_ERROR_NOT_FOUND;
    }
    HRESULT GetParent(REFIID, void** parent) override
    {
        if (parent)
            *parent = nullptr;
        return E_NOINTERFACE;
    }
};

class Adapter final : public DxgiObject<IDXGIAdapter> {
public:
    explicit Adapter(std::string description) : m_description(std::move(description)) {}
    HRESULT EnumOutputs(UINT, IDXGIOutput** output) override
    {
        if (output)
            *output = nullptr;
        return DXGI_ERROR_NOT_FOUND;
    }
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
    HRESULT CheckInterfaceSupport(REFIID, std::int64_t*) override { return DXGI_ERROR_INVALID_CALL; }

private:
    std::string m_description;
};

class SwapChain final : public DxgiObject<IDXGISwapChain> {
public:
    SwapChain(IUnknown* device, SwapChainHost* host, const DXGI_SWAP_CHAIN_DESC& desc) : m_device(device), m_host(host), m_desc(desc)
    {
        m_device->AddRef();
    }
    ~SwapChain() override
    {
        release(m_buffer);
        release(m_device);
    }
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return answer(riid, object, IID_IDXGISwapChain, IID_IDXGIObject) ? S_OK : E_NOINTERFACE;
    }

    HRESULT makeBuffer() { return m_host->CreateBackBuffer(m_desc.BufferDesc, m_desc.SampleDesc, &m_buffer); }

    HRESULT GetDevice(REFIID riid, void** device) override
    {
        if (!device)
            return E_POINTER;
        *device = nullptr;
        if (HRESULT f = injectedFault("IDXGISwapChain::GetDevice"); FAILED(f))
            return f;
        return m_device->QueryInterface(riid, device);
    }
    HRESULT Present(UINT, UINT) override
    {
        if (HRESULT f = injectedFault("IDXGISwapChain::Present"); FAILED(f))
            return f;
        g_presents.fetch_add(1);
        if (const Surface* s = m_host->SurfaceOf(m_buffer)) {
            std::lock_guard<std::mutex> lock(g_screenMutex);
            screen().window = m_desc.OutputWindow;
            screen().width = s->width;
            screen().height = s->height;
            screen().rgba = rgbaOf(*s);
        }
        ++m_presentCount;
        return S_OK;
    }
    HRESULT GetBuffer(UINT buffer, REFIID riid, void** surface) override
    {
        if (!surface)
            return E_POINTER;
        *surface = nullptr;
        if (HRESULT f = injectedFault("IDXGISwapChain::GetBuffer"); FAILED(f))
            return f;
        // Discard swap chains give the program their first buffer only.
        if (buffer != 0)
            return DXGI_ERROR_INVALID_CALL;
        return m_buffer->QueryInterface(riid, surface);
    }
    HRESULT SetFullscreenState(BOOL, IDXGIOutput*) override { return S_OK; }
    HRESULT GetFullscreenState(BOOL* fullscreen, IDXGIOutput** target) override
    {
        if (fullscreen)
            *fullscreen = 0;
        if (target)
            *target = nullptr;
        return S_OK;
    }
    HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* desc) override
    {
        if (!desc)
            return E_POINTER;
        if (HRESULT f = injectedFault("IDXGISwapChain::GetDesc"); FAILED(f))
            return f;
        *desc = m_desc;
        return S_OK;
    }
    HRESULT ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT flags) override
    {
        if (HRESULT f = injectedFault("IDXGISwapChain::ResizeBuffers"); FAILED(f))
            return f;
        // The program must have let go of every buffer: only the chain's own reference is left.
        const ULONG held = m_buffer->AddRef() - 1;
        m_buffer->Release();
        if (held > 1)
            return DXGI_ERROR_INVALID_CALL;
        DXGI_SWAP_CHAIN_DESC next = m_desc;
        if (count)
            next.BufferCount = count;
        if (width)
            next.BufferDesc.Width = width;
        if (height)
            next.BufferDesc.Height = height;
        if (format != DXGI_FORMAT_UNKNOWN)
            next.BufferDesc.Format = format;
        next.Flags = flags;
        IUnknown* buffer = nullptr;
        if (HRESULT made = m_host->CreateBackBuffer(next.BufferDesc, next.SampleDesc, &buffer); FAILED(made))
            return made;
        release(m_buffer);
        m_buffer = buffer;
        m_desc = next;
        return S_OK;
    }
    HRESULT ResizeTarget(const DXGI_MODE_DESC*) override { return S_OK; }
    HRESULT GetContainingOutput(IDXGIOutput** output) override
    {
        if (output)
            *output = nullptr;
        return DXGI_ERROR_NOT_FOUND;
    }
    HRESULT GetFrameStatistics(DXGI_FRAME_STATISTICS* statistics) override
    {
        if (!statistics)
            return E_POINTER;
        *statistics = DXGI_FRAME_STATISTICS{m_presentCount, m_presentCount, m_presentCount, 0, 0};
        return S_OK;
    }
    HRESULT GetLastPresentCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = m_presentCount;
        return S_OK;
    }

private:
    IUnknown* m_device;
    SwapChainHost* m_host;
    DXGI_SWAP_CHAIN_DESC m_desc;
    IUnknown* m_buffer = nullptr;
    UINT m_presentCount = 0;
};

class Factory final : public DxgiObject<IDXGIFactory> {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return answer(riid, object, IID_IDXGIFactory, IID_IDXGIObject) ? S_OK : E_NOINTERFACE;
    }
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
    HRESULT MakeWindowAssociation(HWND window, UINT) override
    {
        m_window = window;
        return S_OK;
    }
    HRESULT GetWindowAssociation(HWND* window) override
    {
        if (!window)
            return DXGI_ERROR_INVALID_CALL;
        *window = m_window;
        return S_OK;
    }
    HRESULT CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** chain) override
    {
        if (!chain)
            return DXGI_ERROR_INVALID_CALL;
        *chain = nullptr;
        if (!device || !desc || !desc->OutputWindow || desc->BufferCount == 0)
            return DXGI_ERROR_INVALID_CALL;
        if (HRESULT f = injectedFault("IDXGIFactory::CreateSwapChain"); FAILED(f))
            return f;
        SwapChainHost* host = nullptr;
        if (FAILED(device->QueryInterface(IID_SwapChainHost, reinterpret_cast<void**>(&host))) || !host)
            return DXGI_ERROR_INVALID_CALL;
        DXGI_SWAP_CHAIN_DESC made = *desc;
        if (made.BufferDesc.Width == 0 || made.BufferDesc.Height == 0) {
            made.BufferDesc.Width = 640;
            made.BufferDesc.Height = 480;
        }
        auto* swapChain = new SwapChain(device, host, made);
        if (HRESULT result = swapChain->makeBuffer(); FAILED(result)) {
            swapChain->Release();
            return result;
        }
        *chain = swapChain;
        return S_OK;
    }
    HRESULT CreateSoftwareAdapter(void*, IDXGIAdapter** adapter) override
    {
        if (adapter)
            *adapter = nullptr;
        return DXGI_ERROR_INVALID_CALL;
    }

private:
    HWND m_window = 0;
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

Screen lastScreen()
{
    std::lock_guard<std::mutex> lock(g_screenMutex);
    return screen();
}

UINT presentCount() { return g_presents.load(); }

} // namespace dxgi_sim

} // namespace d3d
