#pragma once
// Creation of the layer's objects by class identifier.
#include "platform/dshow/Interfaces.h"

#include <memory>

HRESULT CoCreateObject(const GUID& classId, std::shared_ptr<ComObject>& out);

template <class T> HRESULT CoCreateInstance(const GUID& classId, std::shared_ptr<T>& out)
{
    out.reset();
    std::shared_ptr<ComObject> object;
    const HRESULT hr = CoCreateObject(classId, object);
    if (FAILED(hr))
        return hr;
    out = std::dynamic_pointer_cast<T>(object);
    return out ? S_OK : E_NOINTERFACE;
}
