// libFuzzer target over the MP4 writer's input: the bytes script a recording (the video size
// and avcC, an optional audio track of a chosen rate and codec, then samples for any track
// index with time steps that may go backwards, key flags and sizes), which is written to a
// file in memory and closed. A file that Close calls whole must be a sound box tree whose
// every sample lies inside the file. Built and run by tools/recording/run-fuzz.
#include "publish/recording/FileWriterMp4.h"

#include "core/AudioFrame.h"
#include "tests/core/support/FuzzFolder.h"
#include "tests/publish/recording/Mp4Boxes.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Reads the script; past its end every value is 0.
struct Script {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool done() const { return at >= size; }
    uint8_t u8() { return at < size ? data[at++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() << 8 | u8()); }
};

void checkMovie(const std::string& path)
{
    const mp4test::Movie movie = mp4test::readMovie(path);
    if (!movie.ok)
        __builtin_trap(); // a file called whole must be a sound box tree
    for (int track = 0; const mp4test::Box* stsz = movie.inTrack(track, "mdia/minf/stbl/stsz"); ++track) {
        const mp4test::Box* stco = movie.inTrack(track, "mdia/minf/stbl/stco");
        const mp4test::Box* co64 = movie.inTrack(track, "mdia/minf/stbl/co64");
        if (!stco && !co64)
            __builtin_trap();
        const std::vector<uint64_t> sizes = mp4test::tableEntries(*stsz, 12);
        const std::vector<uint64_t> offsets = stco ? mp4test::tableEntries(*stco) : mp4test::tableEntries(*co64, 8, 8);
        if (sizes.size() != offsets.size())
            __builtin_trap();
        for (size_t i = 0; i < sizes.size(); ++i)
            if (offsets[i] + sizes[i] > movie.fileSize)
                __builtin_trap(); // every sample lies inside the file
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzzsupport::Folder folder("strevix-mp4-fuzz");
    if (size > (1 << 16))
        return 0;
    Script in{data, size};
    const std::string path = folder.path + "fuzz.mp4";

    FileWriterMp4 writer;
    writer.setName("Zelmora Strevix");
    if (!writer.Open(path))
        return 0;
    const uint8_t flags = in.u8();
    auto* video = new FileWriterStreamVideo;
    video->setName("Strevix Video");
    video->setSize(in.u8() * 8, in.u8() * 8);
    std::vector<uint8_t> avcc(in.u8() % 65);
    for (uint8_t& b : avcc)
        b = in.u8();
    video->setDecoderConfig(avcc.data(), avcc.size());
    std::vector<int> tracks{writer.addTrack(video)};
    if (flags & 1) {
        static const int kRates[] = {44100, 48000, 22050, 8000};
        const int rate = kRates[(flags >> 2) & 3];
        auto* audio = new FileWriterStreamAudio;
        audio->setName("Strevix Audio");
        audio->setTimescale(rate);
        audio->setFormat(rate, 1 + ((flags >> 4) & 1), 128, (flags & 2) ? AudioFrame::Mp3 : AudioFrame::Aac);
        tracks.push_back(writer.addTrack(audio));
    }

    std::vector<int64_t> times(3, 0);
    std::vector<uint8_t> bytes;
    for (int n = 0; n < 4000 && !in.done(); ++n) {
        const uint8_t which = in.u8();
        const size_t slot = which % 3; // the third is a track index that does not exist
        const int index = slot < tracks.size() ? tracks[slot] : 7;
        times[slot] += static_cast<int16_t>(in.u16());
        const uint8_t key = in.u8() & 1;
        bytes.resize(in.u16() % 2048);
        for (uint8_t& b : bytes)
            b = in.u8();
        SampleRecord record;
        record.size = static_cast<uint32_t>(bytes.size());
        record.keyFrame = key;
        record.time = times[slot];
        writer.writeSample(index, record, bytes.data(), bytes.size());
    }
    writer.finishTracks();
    if (writer.Close() && std::filesystem::exists(path) && std::filesystem::file_size(path) > 0)
        checkMovie(path);
    std::filesystem::remove(path);
    return 0;
}
