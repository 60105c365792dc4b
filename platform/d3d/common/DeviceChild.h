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

} // namespace d3d
