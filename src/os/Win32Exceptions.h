#pragma once
// Exceptions of the platform layer: a system error code (HRESULT form) or a C run-time
// errno, each building its message text only when asked for it.
//
// Error form of src/os: an operation that can fail in normal use answers bool (or an empty
// value) and logs through osLog. An exception (std::runtime_error from Semaphore,
// WaitableTimer and Thread::start; CHresultException and CErrnoException from here) means a
// system call that must not fail has failed, or a misuse. Where they are caught:
//   - the task pools (TaskPool.cpp: the work pool's workers, the timer pool's jobs and the
//     routine of a ThreadStartCritical thread) catch whatever a job throws and drop it: the job
//     counts as done and the pool goes on (catch-all: job);
//   - the audio recorders (AudioRecorderWAS, AudioRecorderMMSystem) catch a Thread::start
//     failure and report their start as failed (the show goes on without that device);
//   - the Matrox capture pipeline (capture/matrox/MatroxCapture.cpp) catches a job that its
//     work pool refuses ("work task pool is stopping") and drops it;
//   - a thread that cannot be made (std::system_error from startReportedThread) is caught by
//     the recording's chunk export and upload queues (publish/recording), which go on without
//     it, by GameWatchDog::start (gamehost), which answers OpenFailed, and by
//     DShowCaptureManager, which throws it on as CErrnoException (not caught: it ends the process);
//   - the sites where a layer above catches everything, each named in that layer's error form
//     (the effect stage around a render back end, the graphics probe, the command-line options).
// Everywhere else they end the process (std::terminate) at the place of the fault.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

using HRESULT = std::int32_t;

namespace win32 {

constexpr HRESULT E_HANDLE_CODE = static_cast<HRESULT>(0x80070006u);
constexpr HRESULT E_FAIL_CODE = static_cast<HRESULT>(0x80004005u);

// A plain system error code becomes an HRESULT with the system facility and the failure bit;
// 0 and values above 65535 are taken as they are.
constexpr HRESULT hresultFromError(std::uint32_t code)
{
    return (code == 0 || code > 0xFFFFu) ? static_cast<HRESULT>(code)
                                          : static_cast<HRESULT>((code & 0xFFFFu) | 0x80070000u);
}

// Appends the system's text for `code` (an HRESULT, or a plain errno) to `text`; false when the
// system has no text for it.
bool formatSystemMessage(std::wstring& text, int code);

} // namespace win32

namespace base {

class wexception : public std::exception {
public:
    wexception() = default;
    wexception(const wexception& other) : std::exception(other) {}
    wexception& operator=(const wexception&) { m_narrow.reset(); return *this; }
    ~wexception() override;
    const char* what() const noexcept override;
    virtual const wchar_t* wideWhat() const noexcept = 0;

private:
    mutable std::unique_ptr<char[]> m_narrow;
};

class CErrnoException : public std::exception {
public:
    CErrnoException(const char* message, int error) : m_message(message), m_error(error) {}
    const char* what() const noexcept override;
    int error() const { return m_error; }

private:
    const char* m_message;
    int m_error;
    mutable std::string m_text;
};

} // namespace base

namespace win32 {

class CHresultException : public base::wexception {
public:
    CHresultException(HRESULT code, const wchar_t* message) : m_code(code), m_message(message) {}
    const wchar_t* wideWhat() const noexcept override;
    HRESULT code() const { return m_code; }

private:
    HRESULT m_code;
    const wchar_t* m_message;
    mutable std::wstring m_text;
};

// Throws CHresultException with the calling thread's errno in HRESULT form.
[[noreturn]] void throwLastError(const wchar_t* message);

} // namespace win32
