#pragma once
// Output streams for the MP4 writer that leave holes instead of payload, or that fill up like
// a disk, and writers that use them.
#include "publish/recording/BufferedFile.h"
#include "publish/recording/FileWriterMp4.h"

#include <cerrno>
#include <cstdint>
#include <memory>

namespace mp4test {

// Writes of the hole buffer become a seek over the same number of bytes: the file gets a hole
// where the payload would be.
class SparseFile : public BufferedFile {
public:
    explicit SparseFile(const uint8_t* hole) : m_hole(hole) {}
    bool write(const void* data, size_t length) override
    {
        if (data != m_hole)
            return BufferedFile::write(data, length);
        return seek(position() + int64_t(length)) && BufferedFile::write("", 0);
    }

private:
    const uint8_t* m_hole;
};

class SparseWriter : public FileWriterMp4 {
public:
    explicit SparseWriter(const uint8_t* hole) : m_hole(hole) {}

protected:
    std::unique_ptr<BufferedFile> makeOutput() override { return std::make_unique<SparseFile>(m_hole); }

private:
    const uint8_t* m_hole;
};

// A disk that fills after `room` bytes.
class FullDiskFile : public BufferedFile {
public:
    explicit FullDiskFile(int64_t room) : m_room(room) {}
    bool write(const void* data, size_t length) override
    {
        if (position() + int64_t(length) > m_room)
            return fail(ENOSPC);
        return BufferedFile::write(data, length);
    }

private:
    int64_t m_room;
};

class FullDiskWriter : public FileWriterMp4 {
public:
    explicit FullDiskWriter(int64_t room) : m_room(room) {}

protected:
    std::unique_ptr<BufferedFile> makeOutput() override { return std::make_unique<FullDiskFile>(m_room); }

private:
    int64_t m_room;
};

} // namespace mp4test
