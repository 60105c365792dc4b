#include "platform/codeckit/v4e.h"

#include "tests/platform/codeckit/SyntheticMedia.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include <unistd.h>

namespace {

v4e_settings_t settingsFor(int w, int h)
{
    v4e_settings_t s{};
    s.size = V4E_SETTINGS_SIZE;
    v4e_default_settings(&s);
    s.input.width = w;
    s.input.height = h;
    s.rc.kbps = 400;
    s.rc.max_kbps = 520;
    s.gop.keyframes = 10;
    s.speed.p = 9;
    s.mt.disable = 1;
    return s;
}

struct Nal {
    int64_t time;
    int type;
    int size;
    bool eop, key;
    int layer;
};

std::vector<Nal> drain(v4e_handle_t h)
{
    std::vector<Nal> out;
    v4e_nal_t nal;
    while (v4e_get_nal(h, &nal) == V4E_OK) {
        out.push_back({nal.time, nal.data[0] & 0x1F, nal.size, nal.end_of_picture != 0,
                       nal.key_picture != 0, nal.layer});
        EXPECT_EQ(v4e_release_nal(h, &nal), V4E_OK);
    }
    return out;
}

} // namespace

TEST(V4eEncoder, LayerStartsWithSpsPpsAndPicturesEndMarked)
{
    v4e_settings_t s = settingsFor(160, 96);
    v4e_handle_t h = nullptr;
    ASSERT_EQ(v4e_open_ex(&s, &h), V4E_OK);
    std::vector<uint8_t> pic;
    std::vector<Nal> nals;
    for (int i = 0; i < 25; ++i) {
        synthetic::yuvPicture(160, 96, i, pic);
        v4e_frame_control_t ctl{i == 13};
        ASSERT_EQ(v4e_set_frame(h, 1000000LL * i + 7, pic.data(), pic.size(), 160, i, &ctl), V4E_OK);
        for (const Nal& n : drain(h))
            nals.push_back(n);
    }
    ASSERT_EQ(v4e_end_of_input(h), V4E_OK);
    for (const Nal& n : drain(h))
        nals.push_back(n);
    EXPECT_EQ(v4e_set_frame(h, 0, pic.data(), pic.size(), 160, 0, nullptr), V4E_ERR_STATE);
    v4e_close(h);

    ASSERT_GE(nals.size(), 3u);
    EXPECT_EQ(nals[0].type, 7);
    EXPECT_EQ(nals[1].type, 8);
    std::vector<int64_t> times;
    std::vector<int> keys;
    for (const Nal& n : nals)
        if (n.eop) {
            EXPECT_TRUE(n.type == 1 || n.type == 5);
            if (n.key)
                keys.push_back(static_cast<int>(times.size()));
            times.push_back(n.time);
        }
    ASSERT_EQ(times.size(), 25u) << "every picture comes out, the last ones at the end of input";
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(times[i], 1000000LL * i + 7) << "times pass through unchanged";
    EXPECT_EQ(keys, (std::vector<int>{0, 10, 13, 23})) << "the interval restarts at a forced IDR";
}

TEST(V4eEncoder, MultistreamCodesEveryLayerInOrder)
{
    v4e_settings_t s = settingsFor(320, 180);
    s.frame_width = 160;
    s.frame_height = 90;
    s.svc.multistream_mode = 1;
    s.svc.num_layers = 2;
    s.svc.layer[0] = {300, 390, 240, 136, {9, 9}, 77, 0};
    s.svc.layer[1] = {500, 650, 320, 180, {9, 9}, 100, 31};
    v4e_handle_t h = nullptr;
    ASSERT_EQ(v4e_open_ex(&s, &h), V4E_OK);
    std::vector<uint8_t> pic;
    std::vector<Nal> nals;
    for (int i = 0; i < 5; ++i) {
        synthetic::yuvPicture(320, 180, i, pic);
        ASSERT_EQ(v4e_set_frame(h, i, pic.data(), pic.size(), 320, i, nullptr), V4E_OK);
    }
    v4e_end_of_input(h);
    nals = drain(h);
    v4e_close(h);
    int pictures[3] = {0, 0, 0};
    bool seenSps[3] = {false, false, false};
    int lastLayer = -1;
    for (const Nal& n : nals) {
        ASSERT_GE(n.layer, 0);
        ASSERT_LT(n.layer, 3);
        if (!seenSps[n.layer]) {
            EXPECT_EQ(n.type, 7) << "layer " << n.layer << " opens with its SPS";
            seenSps[n.layer] = true;
        }
        if (n.eop) {
            ++pictures[n.layer];
            if (lastLayer >= 0) {
                EXPECT_EQ(n.layer, (lastLayer + 1) % 3);
            }
            lastLayer = n.layer;
        }
    }
    EXPECT_EQ(pictures[0], 5);
    EXPECT_EQ(pictures[1], 5);
    EXPECT_EQ(pictures[2], 5);
}

TEST(V4eEncoder, NalStaysUntilReleased)
{
    v4e_settings_t s = settingsFor(64, 64);
    v4e_handle_t h = nullptr;
    ASSERT_EQ(v4e_open_ex(&s, &h), V4E_OK);
    std::vector<uint8_t> pic;
    synthetic::yuvPicture(64, 64, 0, pic);
    ASSERT_EQ(v4e_set_frame(h, 5, pic.data(), pic.size(), 64, 0, nullptr), V4E_OK);
    v4e_end_of_input(h);
    v4e_nal_t a, b;
    ASSERT_EQ(v4e_get_nal(h, &a), V4E_OK);
    ASSERT_EQ(v4e_get_nal(h, &b), V4E_OK);
    EXPECT_EQ(a.data, b.data);
    v4e_nal_t wrong = a;
    wrong.data = a.data + 1;
    EXPECT_EQ(v4e_release_nal(h, &wrong), V4E_ERR_PARAM);
    EXPECT_EQ(v4e_release_nal(h, &a), V4E_OK);
    ASSERT_EQ(v4e_get_nal(h, &b), V4E_OK);
    EXPECT_NE(a.data, b.data);
    v4e_close(h);
}

TEST(V4eEncoder, RefusesPictureBufferShorterThanItsSize)
{
    v4e_settings_t s = settingsFor(64, 48);
    v4e_handle_t h = nullptr;
    ASSERT_EQ(v4e_open_ex(&s, &h), V4E_OK);
    std::vector<uint8_t> pic(64 * 48 * 3 / 2 - 1);
    EXPECT_EQ(v4e_set_frame(h, 0, pic.data(), pic.size(), 64, 0, nullptr), V4E_ERR_PICTURE);
    pic.resize(66 * 48 * 3 / 2 - 1);
    EXPECT_EQ(v4e_set_frame(h, 0, pic.data(), pic.size(), 66, 0, nullptr), V4E_ERR_PICTURE)
        << "a wider pitch needs a longer buffer";
    EXPECT_EQ(v4e_set_frame(h, 0, pic.data(), pic.size(), 62, 0, nullptr), V4E_ERR_PARAM);
    EXPECT_EQ(v4e_set_frame(nullptr, 0, pic.data(), pic.size(), 64, 0, nullptr), V4E_ERR_STATE);
    v4e_close(h);
}

struct BadSetting {
    const char* key;
    int32_t value;
    int expected;
};

class V4eOpenRejects : public ::testing::TestWithParam<BadSetting> {};

TEST_P(V4eOpenRejects, Setting)
{
    v4e_settings_t s = settingsFor(64, 64);
    ASSERT_EQ(v4e_set_setting(&s, GetParam().key, GetParam().value), V4E_OK);
    v4e_handle_t h = reinterpret_cast<v4e_handle_t>(1);
    EXPECT_EQ(v4e_open_ex(&s, &h), GetParam().expected);
    EXPECT_EQ(h, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, V4eOpenRejects,
    ::testing::Values(BadSetting{"input.width", 63, V4E_ERR_PARAM}, BadSetting{"input.height", 0, V4E_ERR_PARAM},
                      BadSetting{"input.colorspace", 1, V4E_ERR_UNSUPPORTED},
                      BadSetting{"rc.kbps", 0, V4E_ERR_PARAM}, BadSetting{"gop.keyframes", 0, V4E_ERR_PARAM},
                      BadSetting{"gop.num_units", 0, V4E_ERR_PARAM}, BadSetting{"gop.idr_period", 2, V4E_ERR_UNSUPPORTED},
                      BadSetting{"profile_idc", 88, V4E_ERR_UNSUPPORTED}, BadSetting{"level_idc", 33, V4E_ERR_PARAM},
                      BadSetting{"speed.p", 10, V4E_ERR_PARAM}, BadSetting{"rc.qp_max", 60, V4E_ERR_PARAM},
                      BadSetting{"frame_width", 65, V4E_ERR_PARAM}, BadSetting{"mt.num_threads", -1, V4E_ERR_PARAM},
                      BadSetting{"mt.num_threads", 129, V4E_ERR_PARAM}));

TEST(V4eEncoder, BaselineWithBPicturesIsRefused)
{
    v4e_settings_t s = settingsFor(64, 64);
    s.profile_idc = 66;
    s.gop.bframes = 2;
    v4e_handle_t h = nullptr;
    EXPECT_EQ(v4e_open_ex(&s, &h), V4E_ERR_UNSUPPORTED);
    s.size = 1000;
    EXPECT_EQ(v4e_open_ex(&s, &h), V4E_ERR_VERSION);
}

struct ThreadCase {
    int32_t disable, numThreads;
    int expected; // 0: one per online core
};

class V4eEngineThreads : public ::testing::TestWithParam<ThreadCase> {};

TEST_P(V4eEngineThreads, Mapping)
{
    v4e_settings_t s = settingsFor(64, 64);
    s.mt.disable = GetParam().disable;
    s.mt.num_threads = GetParam().numThreads;
    const int expected = GetParam().expected == 0 ? static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)) : GetParam().expected;
    EXPECT_EQ(v4e_engine_threads(&s), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, V4eEngineThreads,
    ::testing::Values(ThreadCase{1, 0, 1}, ThreadCase{1, 6, 1}, ThreadCase{0, 1, 1}, ThreadCase{0, 2, 2},
                      ThreadCase{0, 6, 6}, ThreadCase{0, 128, 128}, ThreadCase{0, 0, 0},
                      ThreadCase{0, -1, V4E_ERR_PARAM}, ThreadCase{1, -1, V4E_ERR_PARAM},
                      ThreadCase{0, 129, V4E_ERR_PARAM}));

TEST(V4eEncoder, EngineThreadsWithoutSettingsIsRefused)
{
    EXPECT_EQ(v4e_engine_threads(nullptr), V4E_ERR_PARAM);
}

namespace {
int threadsOfThisProcess()
{
    int count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}
} // namespace

// The count reaches the engine: a disabled kit codes on the caller's thread, a kit of four
// threads starts at least four workers of its own (and ends them at close).
TEST(V4eEncoder, EngineStartsTheThreadsItIsGiven)
{
    const int before = threadsOfThisProcess();
    v4e_settings_t s = settingsFor(160, 96);
    v4e_handle_t single = nullptr;
    ASSERT_EQ(v4e_open_ex(&s, &single), V4E_OK);
    EXPECT_EQ(threadsOfThisProcess(), before);
    v4e_close(single);

    s.mt.disable = 0;
    s.mt.num_threads = 4;
    v4e_handle_t four = nullptr;
    ASSERT_EQ(v4e_open_ex(&s, &four), V4E_OK);
    EXPECT_GE(threadsOfThisProcess(), before + 4);
    std::vector<uint8_t> pic;
    for (int i = 0; i < 8; ++i) {
        synthetic::yuvPicture(160, 96, i, pic);
        ASSERT_EQ(v4e_set_frame(four, i, pic.data(), pic.size(), 160, i, nullptr), V4E_OK);
    }
    ASSERT_EQ(v4e_end_of_input(four), V4E_OK);
    int pictures = 0;
    for (const Nal& n : drain(four))
        pictures += n.eop ? 1 : 0;
    EXPECT_EQ(pictures, 8) << "frame threads give every picture back";
    v4e_close(four);
    EXPECT_EQ(threadsOfThisProcess(), before);
}
