#pragma once
// The readback both DXGI back ends do, over the API's own calls (Api below): two CPU-readable
// staging textures in a ring, so that a delivery reads the copy the previous delivery made; a
// multisampled back buffer resolved into a texture of its own, copied into A and read at once.
// Staging textures are made again only when the back buffer's size changed.
//
// Api supplies: Texture and Desc types, create(desc, texture**), copy(to, from),
// resolve(to, from, format), map(texture, data**, pitch*), unmap(texture), and the usage and
// access codes kStaging, kDefault, kRead.
#include "ludocap/backends/dxgi/KestruneDXGI.h"
#include "ludocap/core/AgentLog.h"

template <class Api> class StagingRing {
public:
    using Texture = typename Api::Texture;
    using Desc = typename Api::Desc;

    // Made new from the back buffer's description (at the frame information).
    d3d::HRESULT remake(Api& api, const Desc& backBuffer)
    {
        d3d::HRESULT result = make(api, backBuffer, m_a);
        if (d3d::SUCCEEDED(result))
            result = make(api, backBuffer, m_b);
        m_ring = 0;
        return result;
    }
    void release()
    {
        d3d::release(m_a);
        d3d::release(m_b);
        m_lastRead = nullptr;
    }

    // Copies backBuffer (released here in every case) and converts the texture to read into
    // buffer. multisampled and format are those of the frame information.
    long readBack(Api& api, Texture* backBuffer, bool multisampled, d3d::DXGI_FORMAT format,
                  ludocap::SharedFrameBuffer& buffer)
    {
        Desc desc{};
        backBuffer->GetDesc(&desc);
        d3d::HRESULT result = d3d::S_OK;
        if (!multisampled) {
            ++m_ring;
            Texture*& target = (m_ring % 2) ? m_a : m_b;
            if (differs(target, desc) && d3d::FAILED(result = make(api, desc, target))) {
                Debug_Info("FAILED GetFrameRing:CreateTexture2D  0x%x\r\n", static_cast<unsigned>(result));
                backBuffer->Release();
                return result;
            }
            api.copy(target, backBuffer);
            backBuffer->Release();
        } else {
            m_ring = 1;
            Desc single = desc;
            single.SampleDesc = {1, 0};
            single.Usage = Api::kDefault;
            single.BindFlags = 0;
            Texture* resolved = nullptr;
            result = api.create(single, &resolved);
            if (d3d::FAILED(result)) {
                Debug_Info("FAILED GetFrameRing:CreateTexture2D for resolve subresource 0x%x\r\n",
                           static_cast<unsigned>(result));
                backBuffer->Release();
                return result;
            }
            api.resolve(resolved, backBuffer, format);
            backBuffer->Release();
            if (differs(m_a, desc) && d3d::FAILED(result = make(api, desc, m_a))) {
                Debug_Info("FAILED GetFrameRing:CreateTexture2D  0x%x\r\n", static_cast<unsigned>(result));
                resolved->Release();
                return result;
            }
            api.copy(m_a, resolved);
            resolved->Release();
        }
        Texture* read = (m_ring % 2 == 0 || m_ring == 1) ? m_a : m_b;
        Desc readDesc{};
        read->GetDesc(&readDesc);
        void* data = nullptr;
        d3d::UINT pitch = 0;
        result = api.map(read, &data, &pitch);
        if (d3d::FAILED(result)) {
            Debug_Info("FAILED GetFrameRing:Map 0x%x\r\n", static_cast<unsigned>(result));
            return result;
        }
        m_lastRead = read;
        // The copy is bounded by the texture read, whatever size the frame buffers still have.
        result = convertMappedFrame(format, data, pitch, readDesc.Width, readDesc.Height, buffer);
        api.unmap(read);
        if (d3d::FAILED(result))
            Debug_Info("GetFrameFullSize FAILED 0x%x\r\n", static_cast<unsigned>(result));
        m_lastSize = {static_cast<int32_t>(desc.Width), static_cast<int32_t>(desc.Height)};
        return result;
    }

    int counter() const { return m_ring; }
    Texture* a() const { return m_a; }
    Texture* b() const { return m_b; }
    const Texture* lastRead() const { return m_lastRead; }
    // The back buffer's size at the last readback.
    FrameSize lastSize() const { return m_lastSize; }

private:
    static bool differs(Texture* t, const Desc& desc)
    {
        Desc have{};
        if (t)
            t->GetDesc(&have);
        return !t || have.Width != desc.Width || have.Height != desc.Height;
    }
    static d3d::HRESULT make(Api& api, const Desc& backBuffer, Texture*& texture)
    {
        Desc desc = backBuffer;
        desc.Usage = Api::kStaging;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = Api::kRead;
        desc.SampleDesc = {1, 0};
        d3d::release(texture);
        return api.create(desc, &texture);
    }

    Texture* m_a = nullptr;
    Texture* m_b = nullptr;
    const Texture* m_lastRead = nullptr;
    int m_ring = 0;
    FrameSize m_lastSize;
};
