#pragma once

// How the codec kit's encoder settings are put together: the configuration-file cascade, the
// layers of a multi-stream encode, the thread count and the frame timing.

#include "publish/h264/StreamRecord.h"

#include <string>
#include <vector>

struct v4e_settings_t;

namespace settings {
class QuorvanSettings;
}

// The level's configuration file in folder: "v4enc" + suffix + "_spiking" when skipping + ".cfg".
std::string encoderConfigPath(const std::string& folder, int level, bool skipping);

// Kit defaults, then "v4enc_global.cfg", then the level's file, from the user data folder
// (or from folder when given). The Medium level also finds its file under the shipped name
// "v4enc_medium.cfg" when "v4enc_med.cfg" is missing. Never fails; problems are logged.
void loadEncoderConfig(v4e_settings_t& record, int level, bool skipping, const std::string& folder = {});

// At program start: every level 0..9 takes its video_bitrate from its configuration.
void syncLevelBitratesFromEncoderConfig(settings::QuorvanSettings& root, const std::string& folder = {});

// 51 (level 5.1) for pictures wider than 1300 or taller than 800, else -1.
int layerLevelIdc(int width, int height);

// The H.264 profile a level codes in: High when the level asks for it, otherwise the configured
// profile, with Main in place of a configured High (or of "any").
int levelProfileIdc(int configured, bool highProfile);

// Inserts the layer before the first one of larger area, so the list runs by increasing area.
void insertLayerByArea(std::vector<StreamRecord>& layers, StreamRecord layer);

// Encoder threads for this machine; configured (count_encoder_threads) wins when above 0.
int encoderThreadCount(int cores, bool multiStreamEncoder, int profiles, bool highProfile, int configured);

// The thread count into the record: mt.num_threads = threads, and mt.disable = 1 when it is
// 1 or less (otherwise mt.disable stays as configured).
void applyThreadCount(v4e_settings_t& record, int threads);

// The index of the first main layer, 0 when none.
int mainLayerIndex(const std::vector<StreamRecord>& layers);

// What H264vSoftsEncoder::Initialize gives the kit besides the configuration files.
struct EncoderKitInput {
    int width = 0;
    int height = 0;
    double frameRate = 10.0;
    int keyFrameInterval = 1;
    int threads = 0;
    bool timeScaleDetection = false;
    bool allowSkipping = false;
};

// Fills record for the layers: configuration of the main layer's level, threads, sizes,
// bitrates, the multistream layers, frame timing and key pictures; logs the result.
void assembleKitSettings(v4e_settings_t& record, const std::vector<StreamRecord>& layers,
                         const EncoderKitInput& input, const std::string& folder = {});

// gop.num_units and gop.time_scale for the frame rate (the standard-rate row when detecting).
void applyFrameTiming(v4e_settings_t& record, double frameRate, bool detect);
