#include "os/Win32Exceptions.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

namespace win32 {

bool formatSystemMessage(std::wstring& text, int code)
{
    // Codes in the system facility carry an errno in their low word; a plain positive code is an
    // errno itself. Anything else has no system text here.
    const auto bits = static_cast<std::uint32_t>(code);
    int error = 0;
    if ((bits & 0xFFFF0000u) == 0x80070000u)
        error = static_cast<int>(bits & 0xFFFFu);
    else if (code > 0)
        error = code;
    if (error <= 0 || error > 4095)
        return false;
    char buffer[256];
    const char* message = strerror_r(error, buffer, sizeof buffer);
    if (!message || std::strncmp(message, "Unknown error", 13) == 0)
        return false;
    for (const char* p = message; *p; ++p)
        text.push_back(static_cast<unsigned char>(*p));
    return true;
}

const wchar_t* CHresultException::wideWhat() const noexcept
{
    if (m_code >= 0)
        return m_message;
    if (m_text.empty()) {
        try {
            std::wstring text;
            if (m_message) {
                text = m_message;
                text += L": ";
            }
            if (!formatSystemMessage(text, m_code)) {
                wchar_t hex[16];
                std::swprintf(hex, 16, L"%08X", static_cast<unsigned>(m_code));
                text += L"Unrecognized Error (Error Code: 0x";
                text += hex;
                text += L")";
            }
            m_text = std::move(text);
        } catch (const std::bad_alloc&) {
            m_text.clear();
            return m_message;
        }
    }
    return m_text.c_str();
}

void throwLastError(const wchar_t* message)
{
    throw CHresultException(hresultFromError(static_cast<std::uint32_t>(errno)), message);
}

} // namespace win32

namespace base {

wexception::~wexception() = default;

const char* wexception::what() const noexcept
{
    if (m_narrow)
        return m_narrow.get();
    const wchar_t* wide = wideWhat();
    if (!wide)
        return nullptr;
    const std::size_t length = std::wcslen(wide);
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[length * 5 + 1]);
    if (!buffer)
        return "failed to allocate error message buffer";
    std::mbstate_t state{};
    const wchar_t* source = wide;
    const std::size_t written = std::wcsrtombs(buffer.get(), &source, length * 5 + 1, &state);
    if (written == static_cast<std::size_t>(-1))
        return "failed to convert error message buffer";
    buffer[written] = '\0';
    m_narrow = std::move(buffer);
    return m_narrow.get();
}

const char* CErrnoException::what() const noexcept
{
    if (m_text.empty()) {
        try {
            char buffer[256];
            m_text = std::string(m_message) + " (" + strerror_r(m_error, buffer, sizeof buffer) + ")";
        } catch (const std::bad_alloc&) {
            return m_message;
        }
    }
    return m_text.c_str();
}

} // namespace base
