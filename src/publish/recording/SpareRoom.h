#pragma once
// Disk space held beside a file being written so that the file can still be completed when
// the disk fills: a file of allocated blocks that grows ahead of what the completion needs and
// is given back at once when it is needed. The file is "<output>_room.hdr_tmp".
#include <cstdint>
#include <string>

class SpareRoom {
public:
    static constexpr const char kSuffix[] = "_room.hdr_tmp";
    SpareRoom() = default;
    // Gives the room back.
    ~SpareRoom();
    SpareRoom(const SpareRoom&) = delete;
    SpareRoom& operator=(const SpareRoom&) = delete;

    static std::string pathFor(const std::string& output) { return output + kSuffix; }
    // Makes the (empty) room file beside output. False (error kept) when it cannot be made.
    bool open(const std::string& output);
    // Holds at least bytes, growing by a quarter of what is held (at least kStep) at a time.
    // False (error kept, what was held stays held) when the disk has not that much room.
    bool keep(int64_t bytes);
    // Removes the file, giving its blocks back.
    void release();

    int64_t held() const { return m_held; }
    bool isOpen() const { return m_fd >= 0; }
    // The last failure as a text ("No space left on device"); empty while none.
    std::string errorText() const;

    static constexpr int64_t kStep = 16 * 1024;

private:
    int m_fd = -1;
    int m_error = 0;
    int64_t m_held = 0;
    std::string m_path;
};
