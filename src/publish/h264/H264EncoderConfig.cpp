#include "publish/h264/H264EncoderConfig.h"

#include "platform/codeckit/v4e.h"

#include "core/DebugLog.h"
#include "core/settings/QualityLevels.h"
#include "core/settings/QuorvanSettings.h"
#include "core/tables/StaticTables.h"
#include "os/UserPaths.h"

#include <QString>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace {

constexpr int kMediumLevel = settings::LevelMedium;

std::string dataFolder(const std::string& folder)
{
    return folder.empty() ? getUserDataFolder().toStdString() : folder;
}

bool applyFile(v4e_settings_t& record, const std::string& path)
{
    v4e_config_report_t report;
    if (v4e_read_config_file(path.c_str(), &record, &report) != V4E_OK)
        return false;
    if (report.bad_lines > 0)
        logf4("H264vSoftsEncoder::WARNING config file [%s]: %d line(s) skipped, first line %d: \"%s\"",
              path, report.bad_lines, report.first_bad_line, report.first_bad_text);
    return true;
}

// The files are optional: one that is not there leaves the values as they were; only one that is
// there and cannot be read is a problem.
void logUnopened(const std::string& path)
{
    std::error_code error;
    if (std::filesystem::exists(path, error))
        logf1("H264vSoftsEncoder::WARNING can't open config file [%s]", path);
    else
        logf1("H264vSoftsEncoder:: no config file [%s]", path);
}

} // namespace

std::string encoderConfigPath(const std::string& folder, int level, bool skipping)
{
    return folder + "v4enc" + settings::levelSuffix(level) + (skipping ? "_spiking" : "") + ".cfg";
}

void loadEncoderConfig(v4e_settings_t& record, int level, bool skipping, const std::string& folderIn)
{
    const std::string folder = dataFolder(folderIn);
    record.size = V4E_SETTINGS_SIZE;
    const int rc = v4e_default_settings(&record);
    if (rc == V4E_ERR_VERSION)
        logf1("H264vSoftsEncoder::invalid version of encoder settings linked in (%i)", rc);
    else if (rc != V4E_OK)
        logf1("H264vSoftsEncoder::v4e_default_settings() failed (%i)", rc);

    const std::string global = folder + "v4enc_global.cfg";
    if (applyFile(record, global))
        logf1("H264vSoftsEncoder:: loaded config file [%s]", global);
    else
        logUnopened(global);

    const std::string path = encoderConfigPath(folder, level, skipping);
    if (applyFile(record, path)) {
        logf1("H264vSoftsEncoder:: loaded config file [%s]", path);
        return;
    }
    if (level == kMediumLevel) {
        // the Medium configuration is shipped as v4enc_medium.cfg
        const std::string shipped = folder + "v4enc_medium" + (skipping ? "_spiking" : "") + ".cfg";
        if (applyFile(record, shipped)) {
            logf1("H264vSoftsEncoder:: loaded config file [%s]", shipped);
            return;
        }
    }
    logUnopened(path);
}

void syncLevelBitratesFromEncoderConfig(settings::QuorvanSettings& root, const std::string& folder)
{
    for (int level = 0; level < settings::kCustomLevel; ++level) {
        v4e_settings_t record{};
        loadEncoderConfig(record, level, false, folder);
        logf2("-- Change (%s) bitrate to %d", settings::levelDisplayName(level), int(record.rc.kbps));
        if (auto h264 = root.getH264Settings(level))
            h264->setVideoBitrate(record.rc.kbps);
    }
}

int layerLevelIdc(int width, int height) { return width > 1300 || height > 800 ? 51 : -1; }

void insertLayerByArea(std::vector<StreamRecord>& layers, StreamRecord layer)
{
    const long long area = static_cast<long long>(layer.width) * layer.height;
    auto it = layers.begin();
    while (it != layers.end() && static_cast<long long>(it->width) * it->height <= area)
        ++it;
    layers.insert(it, std::move(layer));
}

int encoderThreadCount(int cores, bool multiStreamEncoder, int profiles, bool highProfile, int configured)
{
    int threads = cores - 2;
    if (!multiStreamEncoder && profiles > 0) {
        threads = (cores - 2) / profiles;
        if (cores >= 4 && highProfile)
            threads += 1;
    }
    if (threads < 0)
        threads = 0;
    if (configured > 0)
        threads = configured;
    if (multiStreamEncoder)
        logf2("H264vSoftsEncoder:: set multithreading ( mt.num_threads = %i, CoresCount = %i)", threads, cores);
    else
        logf4("H264vSoftsEncoder:: set multithreading ( mt.num_threads = %i, CoresCount = %i, count_profile = %i, "
              "hight_profile = %i )",
              threads, cores, profiles, highProfile ? 1 : 0);
    return threads;
}

void applyThreadCount(v4e_settings_t& record, int threads)
{
    if (threads <= 1)
        record.mt.disable = 1;
    record.mt.num_threads = threads;
}

int levelProfileIdc(int configured, bool highProfile)
{
    constexpr int kBaseline = 66, kMain = 77, kHigh = 100;
    if (highProfile)
        return kHigh;
    return configured == kBaseline || configured == kMain ? configured : kMain;
}

int mainLayerIndex(const std::vector<StreamRecord>& layers)
{
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i].main)
            return static_cast<int>(i);
    return 0;
}

void applyFrameTiming(v4e_settings_t& record, double frameRate, bool detect)
{
    const double fps = frameRate > 0 ? frameRate : 10.0;
    record.gop.num_units = static_cast<int32_t>(9000000.0 / (2.0 * fps) + 0.5);
    record.gop.time_scale = 9000000;
    record.gop.bframes = 0;
    if (detect) {
        const FrameRateMatch match = findStandardFrameRate(fps, 0.001);
        double rowFps = 0;
        int numerator = 0, denominator = 0;
        const char* label = nullptr;
        if (match.code != 0 && getStandardFrameRate(match.code, &rowFps, &numerator, &denominator, &label)) {
            record.gop.num_units = denominator;
            record.gop.time_scale = 2 * numerator;
            logf1("H264vSoftsEncoder: Format detected (%s)", label ? label : "");
        }
    }
    logf3("H264vSoftsEncoder: NumUnits (%d), TimeScale (%d), fps (%.2f)", int(record.gop.num_units),
          int(record.gop.time_scale), fps);
}

void assembleKitSettings(v4e_settings_t& record, const std::vector<StreamRecord>& layers,
                         const EncoderKitInput& in, const std::string& folder)
{
    const int mainIndex = mainLayerIndex(layers);
    const int level = layers.empty() ? settings::kDefaultLevel : layers[mainIndex].profileIndex;
    loadEncoderConfig(record, level, in.allowSkipping, folder);

    applyThreadCount(record, in.threads);

    if (!layers.empty()) {
        const StreamRecord& base = layers[0];
        record.rc.kbps = base.bitrate;
        record.rc.max_kbps = base.maxBitrate;
        if (base.levelIdc != -1)
            record.level_idc = base.levelIdc;
        if (layers.size() == 1)
            record.profile_idc = levelProfileIdc(record.profile_idc, base.highProfile);
    }
    record.input.width = in.width;
    record.input.height = in.height;
    record.input.colorspace = 0;

    const int count = static_cast<int>(layers.size());
    if (count >= 2 && count <= V4E_MAX_LAYERS) {
        record.svc.multistream_mode = 1;
        record.svc.num_layers = count - 1;
        const StreamRecord& base = layers[0];
        record.frame_width = base.width;
        record.frame_height = base.height;
        record.speed.i = base.speed.i;
        record.speed.p = base.speed.p;
        record.profile_idc = base.profileIdc;
        for (int i = 1; i < count; ++i) {
            const StreamRecord& l = layers[i];
            v4e_layer_settings_t& kit = record.svc.layer[i - 1];
            kit.kbps = l.bitrate;
            kit.max_kbps = l.maxBitrate;
            kit.frame_width = l.width;
            kit.frame_height = l.height;
            kit.speed.i = l.speed.i;
            kit.speed.p = l.speed.p;
            kit.profile_idc = l.profileIdc;
            if (l.levelIdc != -1)
                kit.level_idc = l.levelIdc;
        }
    }

    applyFrameTiming(record, in.frameRate, in.timeScaleDetection);
    record.gop.idr_period = 1;
    record.gop.keyframes = in.keyFrameInterval;

    for (int i = 0; i < count; ++i) {
        const StreamRecord& l = layers[i];
        const int w = count == 1 ? record.input.width : l.width;
        const int h = count == 1 ? record.input.height : l.height;
        logf7("H264vSoftsEncoder (%d): (%dx%d) bitrate %d; maxbr %d; qp_min %d; qp_max %d", i, w, h, l.bitrate,
              l.maxBitrate, int(record.rc.qp_min), int(record.rc.qp_max));
    }
}
