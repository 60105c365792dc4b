#include "platform/codeckit/v4d.h"
#include "platform/codeckit/v4e.h"

#include "tests/platform/codeckit/SyntheticMedia.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Got {
    std::string bytes;
    int64_t time;
    bool hasTime;
};

std::vector<Got> take(v4d_nal_extractor* ex)
{
    std::vector<Got> out;
    v4d_nal_t nal;
    while (v4d_nal_extractor_next(ex, &nal) == V4D_OK) {
        out.push_back({std::string(reinterpret_cast<const char*>(nal.data), nal.size), nal.time, nal.has_time != 0});
        EXPECT_EQ(v4d_nal_extractor_release(ex, &nal), V4D_OK);
    }
    return out;
}

std::string bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int v : b)
        s.push_back(static_cast<char>(v));
    return s;
}

void feed(v4d_nal_extractor* ex, const std::string& s, int32_t flags = 0, int64_t time = 0)
{
    ASSERT_EQ(v4d_nal_extractor_feed_data(ex, reinterpret_cast<const uint8_t*>(s.data()),
                                          static_cast<int32_t>(s.size()), flags, time), V4D_OK);
}

} // namespace

TEST(V4dNalExtractor, SplitsAtThreeAndFourByteStartCodes)
{
    v4d_nal_extractor* ex = v4d_nal_extractor_create_ex(8192, 1);
    ASSERT_NE(ex, nullptr);
    feed(ex, bytes({0x33, 0x44, 0, 0, 0, 1, 0x67, 1, 2, 0, 0, 1, 0x68, 3, 0, 0, 0, 0, 1, 0x65, 9, 0, 0}),
         V4D_FEED_TIME, 90000);
    const auto got = take(ex);
    ASSERT_EQ(got.size(), 3u) << "bytes before the first start code are no NAL unit";
    EXPECT_EQ(got[0].bytes, bytes({0x67, 1, 2}));
    EXPECT_EQ(got[1].bytes, bytes({0x68, 3})) << "the zero of a 4-byte start code is not kept";
    EXPECT_EQ(got[2].bytes, bytes({0x65, 9})) << "trailing zero bytes are dropped";
    EXPECT_TRUE(got[2].hasTime);
    EXPECT_EQ(got[2].time, 90000);
    v4d_nal_extractor_destroy(ex);
}

TEST(V4dNalExtractor, OpenModeJoinsNalUnitsAcrossFeeds)
{
    v4d_nal_extractor* ex = v4d_nal_extractor_create_ex(16, 0);
    feed(ex, bytes({0, 0, 0, 1, 0x41, 1, 2}), V4D_FEED_TIME, 5);
    EXPECT_TRUE(take(ex).empty()) << "the unit may go on in the next block";
    feed(ex, bytes({3, 4, 0, 0}));
    feed(ex, bytes({1, 0x41, 7}), V4D_FEED_TIME, 6);
    auto got = take(ex);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, bytes({0x41, 1, 2, 3, 4})) << "a start code split over two blocks is found";
    EXPECT_EQ(got[0].time, 5);
    ASSERT_EQ(v4d_nal_extractor_flush(ex), V4D_OK);
    got = take(ex);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, bytes({0x41, 7}));
    EXPECT_EQ(got[0].time, 6);
    v4d_nal_extractor_destroy(ex);
}

TEST(V4dNalExtractor, RejectsBadArguments)
{
    EXPECT_EQ(v4d_nal_extractor_create_ex(-1, 1), nullptr);
    v4d_nal_extractor* ex = v4d_nal_extractor_create_ex(0, 1);
    EXPECT_EQ(v4d_nal_extractor_feed_data(ex, nullptr, 4, 0, 0), V4D_ERR_PARAM);
    EXPECT_EQ(v4d_nal_extractor_feed_data(ex, nullptr, 0, 0, 0), V4D_OK);
    v4d_nal_t nal;
    EXPECT_EQ(v4d_nal_extractor_next(ex, &nal), V4D_NO_NAL);
    v4d_nal_extractor_destroy(ex);
}

TEST(V4dDecoder, DecodesTheKitEncoderOutputPictureForPicture)
{
    constexpr int W = 176, H = 144, N = 12;
    v4e_settings_t es{};
    es.size = V4E_SETTINGS_SIZE;
    v4e_default_settings(&es);
    es.input.width = W;
    es.input.height = H;
    es.rc.kbps = 2000;
    es.rc.max_kbps = 0;
    es.speed.p = 9;
    es.mt.disable = 1;
    v4e_handle_t enc = nullptr;
    ASSERT_EQ(v4e_open_ex(&es, &enc), V4E_OK);

    v4d_settings_t ds{};
    ds.size = V4D_SETTINGS_SIZE;
    ASSERT_EQ(v4d_default_settings(&ds), V4D_OK);
    v4d_decoder* dec = nullptr;
    ASSERT_EQ(v4d_open_ex(&ds, &dec), V4D_OK);
    v4d_nal_extractor* ex = v4d_nal_extractor_create_ex(8192, 1);

    std::vector<std::vector<uint8_t>> sources(N);
    std::vector<double> psnr;
    std::vector<int64_t> times;
    auto pump = [&]() {
        v4e_nal_t n;
        while (v4e_get_nal(enc, &n) == V4E_OK) {
            std::vector<uint8_t> annexB{0, 0, 0, 1};
            annexB.insert(annexB.end(), n.data, n.data + n.size);
            ASSERT_EQ(v4d_nal_extractor_feed_data(ex, annexB.data(), static_cast<int32_t>(annexB.size()),
                                                  V4D_FEED_TIME, n.time), V4D_OK);
            v4e_release_nal(enc, &n);
            v4d_nal_t dn;
            while (v4d_nal_extractor_next(ex, &dn) == V4D_OK) {
                EXPECT_EQ(v4d_decode_nal(dec, &dn), V4D_OK);
                v4d_nal_extractor_release(ex, &dn);
            }
            v4d_picture_t p;
            while (v4d_get_picture(dec, &p) == V4D_OK) {
                EXPECT_EQ(p.width, W);
                EXPECT_EQ(p.height, H);
                EXPECT_EQ(p.chroma_format, 1);
                const size_t index = times.size();
                if (index < sources.size())
                    psnr.push_back(synthetic::lumaPsnr(sources[index].data(), p.planes[0], W, H, p.pitches[0]));
                times.push_back(p.time);
                v4d_release_picture(dec);
            }
        }
    };
    for (int i = 0; i < N; ++i) {
        synthetic::yuvPicture(W, H, i, sources[i]);
        ASSERT_EQ(v4e_set_frame(enc, 333333LL * i, sources[i].data(), sources[i].size(), W, i, nullptr), V4E_OK);
        pump();
    }
    v4e_end_of_input(enc);
    pump();
    ASSERT_EQ(v4d_end_of_stream(dec), V4D_OK);
    v4d_picture_t p;
    while (v4d_get_picture(dec, &p) == V4D_OK) {
        times.push_back(p.time);
        v4d_release_picture(dec);
    }
    ASSERT_EQ(times.size(), static_cast<size_t>(N));
    for (int i = 0; i < N; ++i)
        EXPECT_EQ(times[i], 333333LL * i);
    for (double v : psnr)
        EXPECT_GT(v, 30.0);
    v4d_nal_extractor_destroy(ex);
    v4d_close(dec);
    v4e_close(enc);
}

TEST(V4dDecoder, GarbageIsRejectedAndDecodingGoesOn)
{
    v4d_settings_t ds{};
    ds.size = V4D_SETTINGS_SIZE;
    v4d_default_settings(&ds);
    v4d_decoder* dec = nullptr;
    ASSERT_EQ(v4d_open_ex(&ds, &dec), V4D_OK);
    const uint8_t junk[] = {0x65, 0xff, 0x00, 0x12, 0x34};
    v4d_nal_t nal{junk, sizeof junk, 0, 0};
    v4d_decode_nal(dec, &nal); // a slice without parameter sets: an error or nothing, never a crash
    v4d_picture_t p;
    EXPECT_EQ(v4d_get_picture(dec, &p), V4D_NO_PICTURE);
    EXPECT_EQ(v4d_end_of_stream(dec), V4D_OK);
    ds.size = 12;
    v4d_decoder* other = nullptr;
    EXPECT_EQ(v4d_open_ex(&ds, &other), V4D_ERR_VERSION);
    v4d_close(dec);
}
