#include "publish/recording/BufferedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

BufferedFile::~BufferedFile()
{
    if (m_file)
        std::fclose(m_file);
}

bool BufferedFile::fail(int err)
{
    if (m_error == 0)
        m_error = err != 0 ? err : (errno != 0 ? errno : EIO);
    return false;
}

std::string BufferedFile::errorText() const { return m_error ? std::strerror(m_error) : std::string(); }

bool BufferedFile::open(const std::string& path, const char* mode, size_t bufferBytes)
{
    if (m_file)
        close();
    m_path = path;
    m_error = 0;
    m_position = 0;
    m_size = 0;
    errno = 0;
    m_file = std::fopen(path.c_str(), mode);
    if (!m_file)
        return fail(0);
    std::setvbuf(m_file, nullptr, _IOFBF, bufferBytes);
    return true;
}

bool BufferedFile::openExisting(const std::string& path, int64_t keepBytes, size_t bufferBytes)
{
    if (!open(path, "rb+", bufferBytes))
        return false;
    struct stat st {};
    errno = 0;
    if (fstat(fileno(m_file), &st) != 0)
        return fail(0);
    const int64_t keep = std::min<int64_t>(std::max<int64_t>(keepBytes, 0), st.st_size);
    if (keep < st.st_size && ftruncate(fileno(m_file), static_cast<off_t>(keep)) != 0)
        return fail(0);
    m_size = keep;
    return seek(keep);
}

bool BufferedFile::writeRaw(const void* data, size_t length)
{
    if (!m_file || m_error)
        return fail(EBADF);
    if (length == 0)
        return true;
    errno = 0;
    if (std::fwrite(data, 1, length, m_file) != length)
        return fail(0);
    m_position += static_cast<int64_t>(length);
    m_size = std::max(m_size, m_position);
    return true;
}

bool BufferedFile::write(const void* data, size_t length) { return writeRaw(data, length); }

bool BufferedFile::seek(int64_t position)
{
    if (!m_file || m_error)
        return fail(EBADF);
    errno = 0;
    if (fseeko(m_file, static_cast<off_t>(position), SEEK_SET) != 0)
        return fail(0);
    m_position = position;
    return true;
}

bool BufferedFile::seekToEnd() { return seek(m_size); }

size_t BufferedFile::read(void* data, size_t length)
{
    if (!m_file || m_error)
        return 0;
    const size_t n = std::fread(data, 1, length, m_file);
    if (n < length && std::ferror(m_file))
        fail(0);
    m_position += static_cast<int64_t>(n);
    return n;
}

bool BufferedFile::flush()
{
    if (!m_file || m_error)
        return fail(EBADF);
    errno = 0;
    return std::fflush(m_file) == 0 || fail(0);
}

bool BufferedFile::truncate(int64_t bytes)
{
    if (!flush())
        return false;
    errno = 0;
    if (ftruncate(fileno(m_file), static_cast<off_t>(bytes)) != 0)
        return fail(0);
    m_size = bytes;
    return seek(bytes);
}

bool BufferedFile::close()
{
    if (!m_file)
        return m_error == 0;
    errno = 0;
    const int rc = std::fclose(m_file);
    m_file = nullptr;
    if (rc != 0)
        fail(0);
    return m_error == 0;
}

void BufferedFile::abandon()
{
    if (!m_file)
        return;
    // After a failed write the buffer's content is not known: none of it may land behind
    // the bytes already in the file.
    __fpurge(m_file);
    std::fclose(m_file);
    m_file = nullptr;
}
