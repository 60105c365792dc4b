#pragma once
// What the recorders need of the program around them.
#include "core/BroadcastCodes.h"

#include <functional>
#include <memory>
#include <string>

class ChunkConverter;
class FileWriterMp4;
namespace settings {
class QuorvanSettings;
}

struct RecorderHost {
    settings::QuorvanSettings* settings = nullptr;
    std::function<std::string()> saveFolder; // the folder recordings go to
    std::function<BroadcastError()> broadcastError; // the error already recorded for this start
    // Makes the writer of one file; a plain FileWriterMp4 when empty (tests hand in writers
    // whose disk fills up).
    std::function<std::unique_ptr<FileWriterMp4>()> makeFileWriter;
    // Converts chunks to transport streams; the merge tool beside the program when empty.
    std::shared_ptr<ChunkConverter> converter;
};
