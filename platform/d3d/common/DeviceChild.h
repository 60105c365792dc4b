#pragma once
// The objects a Direct3D 10 or 11 device makes and their resources: alike in both libraries
// but for the device and the kind of resource they name. Each library names its own
// (ID3D10DeviceChild, ID3D11Resource and so on).
#include "platform/d3d/common/Com.h"

namespace d3d {

template <class Device> class ID3DDeviceChildOf : public IUnknown {
public:
    // The device that made the object (a new reference); valid while that device lives.
    virtual void GetDevice(Device** device) = 0;
};

template <class Device, class Dimension> class ID3DResourceOf : public ID3DDeviceChildOf<Device> {
public:
    virtual void GetType(Dimension* dimension) = 0;
};

// A slot that holds a reference on what it keeps: the new object's is taken first, the old
// one's given back.
template <class T> void hold(T*& slot, T* object)
{
    if (object)
        object->AddRef();
    if (slot)
        slot->Release();
    slot = object;
}

// Hands out a new reference on object (or null) through out, when out is given.
template <class T> void handOut(T* object, T** out)
{
    if (!out)
        return;
    if (object)
        object->AddRef();
    *out = object;
}

// A device child of one of the libraries: it knows its device and holds no reference on it.
template <class Device, class Interface> class ChildOf : public RefCounted<Interface> {
public:
    explicit ChildOf(Device* device) : m_device(device) {}
    void GetDevice(Device** device) override { handOut(m_device, device); }

private:
    Device* m_device;
};

// A view of a texture: it holds the texture, and hands it out as the library's resource.
template <class Device, class Interface, class Texture, class Resource> class ViewOf final : public ChildOf<Device, Interface> {
public:
    ViewOf(Device* device, Texture* texture) : ChildOf<Device, Interface>(device), m_texture(texture) { m_texture->AddRef(); }
    ~ViewOf() override { m_texture->Release(); }
    void GetResource(Resource** resource) override { handOut(static_cast<Resource*>(m_texture), resource); }
    Texture* texture() const { return m_texture; }

private:
    Texture* m_texture;
};

} // namespace d3d
