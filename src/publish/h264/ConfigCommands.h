#pragma once

// The stream-configuration commands that carry a byte buffer, executed synchronously through
// the commander tree. The buffers are valid only while the command runs.

#include <cstdint>

class CommandTarget;

// InitRTMPWriterCmd (20) with the avcC record; false without a root.
bool executeInitRtmpWriter(CommandTarget* root, const uint8_t* avcc, int length, int profileIndex, bool main);
// SendAudioConfigCmd (22) with the AudioSpecificConfig; false without a root.
bool executeSendAudioConfig(CommandTarget* root, const uint8_t* config, int length);
