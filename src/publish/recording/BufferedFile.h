#pragma once
// A buffered file stream whose every operation is checked. The first failure is kept (with
// its errno) and makes every later operation fail too, so a caller that checks only the
// last step (close) still learns that something on the way was lost.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class BufferedFile {
public:
    BufferedFile() = default;
    // Closes an open stream (its result is then lost: call close to learn it).
    virtual ~BufferedFile();
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    // mode as for fopen ("wb", "wb+"); bufferBytes of stream buffer. False (errno kept) when
    // the file cannot be opened.
    bool open(const std::string& path, const char* mode, size_t bufferBytes = 256 * 1024);
    // Opens an existing file for update, cut to its first keepBytes bytes (no longer than it
    // is), positioned at that end. False (errno kept) when it cannot be opened or cut.
    bool openExisting(const std::string& path, int64_t keepBytes, size_t bufferBytes = 256 * 1024);
    // Appends or overwrites at the current position.
    virtual bool write(const void* data, size_t length);
    bool seek(int64_t position);
    bool seekToEnd();
    // Reads up to length bytes at the current position; the number read.
    size_t read(void* data, size_t length);
    bool flush();
    // Cuts the file to bytes (flushed first) and goes to the new end.
    bool truncate(int64_t bytes);
    // Closes the stream: true only when it and everything before it succeeded.
    bool close();
    // Closes the stream without writing what its buffer still holds: the file keeps the bytes
    // that reached the system, in order, whatever failed before.
    void abandon();

    bool isOpen() const { return m_file != nullptr; }
    bool failed() const { return m_error != 0; }
    int error() const { return m_error; }
    // The failure as a text ("No space left on device"); empty while none.
    std::string errorText() const;
    int64_t position() const { return m_position; }
    int64_t size() const { return m_size; }
    const std::string& path() const { return m_path; }

protected:
    // Records the failure (errno when err is 0 and errno is set, EIO otherwise); returns false.
    bool fail(int err);
    bool writeRaw(const void* data, size_t length);

private:
    std::FILE* m_file = nullptr;
    std::string m_path;
    int m_error = 0;
    int64_t m_position = 0;
    int64_t m_size = 0;
};
