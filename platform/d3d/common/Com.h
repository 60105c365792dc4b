#pragma once
// The object model of the simulated Direct3D libraries: result codes, interface identifiers and
// reference-counted interfaces. An object lives while its count is above zero; Release answers
// the count left and deletes the object at zero. Every live object is counted, so tests can see
// that a user released everything it made. The interfaces keep the method order of their
// published definitions (QueryInterface, AddRef, Release first): a caller that reaches a method
// by its number in the interface table finds it there. For that the interfaces have no virtual
// destructor of their own; the objects' destructor comes after every interface method.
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

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IUnknown {
public:
    // A new reference to the object as the interface asked for; E_NOINTERFACE (and null) when
    // it has none.
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// The interface-table entries of AddRef and Release.
inline constexpr int kAddRefEntry = 1;
inline constexpr int kReleaseEntry = 2;

// A window as the simulated libraries see it: its 32-bit id (an X window id, or a token the
// program chose), 0 for none; never dereferenced.
using HWND = std::uint32_t;

// Objects made by the libraries and not yet deleted.
int liveObjects();
void countObject(int delta);

// The count of one object: starts at 1 for its maker's reference.
template <class Interface> class RefCounted : public Interface {
public:
    RefCounted() { countObject(1); }
    virtual ~RefCounted() { countObject(-1); }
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
    // Answers IUnknown only; objects that answer their interfaces override it.
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return answer(riid, object) ? S_OK : E_NOINTERFACE;
    }

protected:
    // Hands out this object when riid is IUnknown or one of ids (null and false otherwise).
    template <class... Ids> bool answer(REFIID riid, void** object, const Ids&... ids)
    {
        if (!object)
            return false;
        *object = nullptr;
        if (!(riid == IID_IUnknown) && !((riid == ids) || ...))
            return false;
        AddRef();
        *object = static_cast<Interface*>(this);
        return true;
    }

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
