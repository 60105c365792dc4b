// libFuzzer target over the recovery of a recording cut short: a killed recording's files (the
// MP4 without moov, its four tables per track and the track description) are made once, and
// the bytes script damage to them: overwrites at any place of any of the files, cuts, and
// growth, so the tables can disagree with each other and with the mdat, entries can be torn
// and the description can be anything. A file the recovery calls completed must be a sound
// box tree whose every sample lies inside the file; nothing may crash or leak either way.
// Built and run by tools/recording/run-fuzz.
#include "publish/recording/FileWriterMp4.h"
#include "publish/recording/Mp4Recovery.h"

#include "core/AudioFrame.h"
#include "tests/core/support/FuzzFolder.h"
#include "tests/publish/recording/Mp4Boxes.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Script {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool done() const { return at >= size; }
    uint8_t u8() { return at < size ? data[at++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() << 8 | u8()); }
};

const char* const kFiles[] = {
    "",
    "_tracks.hdr_tmp",
    "_0_Video_frameduration.hdr_tmp",
    "_0_Video_keyframe.hdr_tmp",
    "_0_Video_framesize.hdr_tmp",
    "_0_Video_framepos.hdr_tmp",
    "_1_Audio_frameduration.hdr_tmp",
    "_1_Audio_keyframe.hdr_tmp",
    "_1_Audio_framesize.hdr_tmp",
    "_1_Audio_framepos.hdr_tmp",
};
constexpr size_t kFileCount = sizeof kFiles / sizeof kFiles[0];

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A recording handed over up to its last key frame, as a kill leaves it: the writer's files
// are copied aside before the writer goes (which would remove the tables).
std::vector<std::string> killedRecording(const std::string& path)
{
    std::vector<std::string> out(kFileCount);
    {
        FileWriterMp4 w;
        w.setName("Zelmora Strevix 20.2.61");
        if (!w.Open(path))
            std::abort();
        auto* v = new FileWriterStreamVideo;
        v->setName("Strevix Video");
        v->setSize(320, 240);
        static const uint8_t avcc[] = {0x01, 0x42, 0xC0, 0x1E, 0xFF, 0xE1, 0x00, 0x04, 0x67,
                                       0x42, 0xC0, 0x1E, 0x01, 0x00, 0x02, 0x68, 0xCE};
        v->setDecoderConfig(avcc, sizeof avcc);
        const int video = w.addTrack(v);
        auto* a = new FileWriterStreamAudio;
        a->setName("Strevix Audio");
        a->setTimescale(44100);
        a->setFormat(44100, 2, 128, AudioFrame::Aac);
        const int audio = w.addTrack(a);
        for (int i = 0; i < 40; ++i) {
            std::vector<uint8_t> bytes(30 + i % 5, uint8_t(i));
            SampleRecord r;
            r.size = uint32_t(bytes.size());
            r.keyFrame = i % 10 == 0;
            r.time = int64_t(i) * 3000;
            w.writeSample(video, r, bytes.data(), bytes.size());
            SampleRecord ar;
            ar.size = 12;
            ar.time = int64_t(i) * 1470;
            w.writeSample(audio, ar, bytes.data(), 12);
        }
        w.flushFiles();
        for (size_t f = 0; f < kFileCount; ++f)
            out[f] = readAll(path + kFiles[f]);
    }
    fs::remove(path);
    return out;
}

void checkMovie(const std::string& path)
{
    const mp4test::Movie movie = mp4test::readMovie(path);
    if (!movie.ok)
        __builtin_trap(); // a file called completed must be a sound box tree
    for (int track = 0; const mp4test::Box* stsz = movie.inTrack(track, "mdia/minf/stbl/stsz"); ++track) {
        const mp4test::Box* stco = movie.inTrack(track, "mdia/minf/stbl/stco");
        if (!stco)
            __builtin_trap();
        const std::vector<uint64_t> sizes = mp4test::tableEntries(*stsz, 12);
        const std::vector<uint64_t> offsets = mp4test::tableEntries(*stco);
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
    static const fuzzsupport::Folder folder("strevix-mp4-recovery-fuzz");
    static const std::vector<std::string> base = killedRecording(folder.path + "base.mp4");
    if (size > (1 << 16))
        return 0;
    Script in{data, size};
    const std::string path = folder.path + "killed.mp4";
    std::vector<std::string> files = base;
    for (int n = 0; n < 64 && !in.done(); ++n) {
        std::string& file = files[in.u8() % kFileCount];
        const uint8_t op = in.u8() % 4;
        const size_t at = in.u16();
        if (op == 0) { // overwrite a run of bytes
            const size_t length = in.u8() % 16;
            for (size_t i = 0; i < length; ++i) {
                const uint8_t b = in.u8();
                if (!file.empty())
                    file[(at + i) % file.size()] = char(b);
            }
        } else if (op == 1) { // cut
            file.resize(std::min(file.size(), at));
        } else if (op == 2) { // grow
            file.append(in.u8() % 32, char(in.u8()));
        } else { // one bit
            if (!file.empty())
                file[at % file.size()] ^= char(1 << (in.u8() % 8));
        }
    }
    for (size_t f = 0; f < kFileCount; ++f)
        if (!files[f].empty() || f == 0)
            std::ofstream(path + kFiles[f], std::ios::binary | std::ios::trunc) << files[f];
    const mp4recovery::Result r = mp4recovery::recover(path);
    if (r.outcome == mp4recovery::Outcome::Recovered)
        checkMovie(path);
    for (size_t f = 0; f < kFileCount; ++f)
        fs::remove(path + kFiles[f]);
    return 0;
}
