#pragma once
// Converts one closed MP4 chunk to an MPEG transport stream with the merge tool that lies
// beside the program ("mp4_merge", found by absolute path, started with an argument vector),
// and waits for it: a chunk is listed only once its transport stream is whole.
//
// Errors: convert returns false with the reason; the transport stream is then absent.
#include <string>

class ChunkConverter {
public:
    static constexpr const char* kToolName = "mp4_merge";
    static constexpr int kTimeoutMs = 30000;

    virtual ~ChunkConverter() = default;
    // startMs: where the chunk starts in the broadcast, so consecutive transport streams carry
    // consecutive time stamps. The folder of tsPath is created when missing.
    virtual bool convert(const std::string& mp4Path, const std::string& tsPath, double startMs, std::string& why);

    // The tool's absolute path (empty when the program's folder is unknown).
    static std::string toolPath();
};
