#pragma once
// The object model of the simulated Direct3D libraries: result codes, interface identifiers and
// reference-counted interfaces. An object lives while its count is above zero; Release answers
// the count left and deletes the object at zero. Every live object is counted, so tests can see
// that a user released everything it made.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace d3d {

using HRESULT = std::int32_t;
using UINT = std::uint32_t;
using ULONG = std::uint32_t;
using BOOL = int;
using SIZE_T = std::size_t;
using LPCSTR = const char*;

constexpr HRESULT hr(std::uint32_t code) { return static_cast<HRESULT>(code); }
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = hr(0x80004001u);
constexpr HRESULT E_NOINTERFACE = hr(0x80004002u);
constexpr HRESULT E_POINTER = hr(0x80004003u);
constexpr HRESULT E_FAIL = hr(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = hr(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = hr(0x80070057u);

constexpr bool FAILED(HRESULT result) { return result < 0; }
constexpr bool SUCCEEDED(HRESULT result) { return result >= 0; }

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2, Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using REFIID = const IID&;
inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

class IUnknown {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// Objects made by the libraries and not yet deleted.
int liveObjects();
void countObject(int delta);

// The count of one object: starts at 1 for its maker's reference.
template <class Interface> class RefCounted : public Interface {
public:
    RefCounted() { countObject(1); }
    ~RefCounted() override { countObject(-1); }
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    ULONG refs() const { return m_refs; }

private:
    std::atomic<ULONG> m_refs{1};
};

// Releases and forgets an interface pointer (nothing when it is null).
template <class T> void release(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

} // namespace d3d
