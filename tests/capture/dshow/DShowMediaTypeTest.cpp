#include "capture/DShowMediaType.h"

#include "core/text/XmlChunk.h"
#include "platform/dshow/FaultInjection.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

MediaType videoType(const GUID& subtype, int width, int height, REFERENCE_TIME frameTime,
                    const GUID& format = FORMAT_VideoInfo, std::uint32_t size = 0, std::uint32_t interlace = 0)
{
    MediaType mt;
    mt->majortype = MEDIATYPE_Video;
    mt->subtype = subtype;
    mt->formattype = format;
    const bool two = format == FORMAT_VideoInfo2 || format == FORMAT_MPEG2Video;
    mt->cbFormat = size ? size : two ? sizeof(VIDEOINFOHEADER2) : sizeof(VIDEOINFOHEADER);
    mt->pbFormat = static_cast<std::uint8_t*>(CoTaskMemAlloc(mt->cbFormat));
    std::memset(mt->pbFormat, 0, mt->cbFormat);
    if (mt->cbFormat >= 48)
        std::memcpy(mt->pbFormat + 40, &frameTime, 8);
    const std::size_t header = two ? 72 : 48;
    if (two && mt->cbFormat >= 52)
        std::memcpy(mt->pbFormat + 48, &interlace, 4);
    if (mt->cbFormat >= header + sizeof(BITMAPINFOHEADER)) {
        auto* bih = reinterpret_cast<BITMAPINFOHEADER*>(mt->pbFormat + header);
        bih->biWidth = width;
        bih->biHeight = height;
    }
    return mt;
}

struct FormatCase {
    const char* label;
    GUID subtype;
    int pixelFormat;
    const char* formatName;
};

class SubtypeTable : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SubtypeTable, NamesAndPixelFormat)
{
    const FormatCase& c = GetParam();
    DShowMediaType t(videoType(c.subtype, 640, 480, 333333).get());
    EXPECT_EQ(t.GetFormat(), c.pixelFormat);
    EXPECT_EQ(t.GetFormatName(), c.formatName);
    EXPECT_EQ(t.GetName(), "640x480p 30.00fps");
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SubtypeTable,
    ::testing::Values(FormatCase{"RGB24", MEDIASUBTYPE_RGB24, 1, "RGB24"}, FormatCase{"RGB32", MEDIASUBTYPE_RGB32, 2, "RGB32"},
                      FormatCase{"ARGB32", MEDIASUBTYPE_ARGB32, 2, "ARGB32"}, FormatCase{"YUY2", MEDIASUBTYPE_YUY2, 9, "YUY2"},
                      FormatCase{"UYVY", MEDIASUBTYPE_UYVY, 6, "UYVY"}, FormatCase{"I420", MEDIASUBTYPE_I420, 5, "I420"},
                      FormatCase{"IYUV", MEDIASUBTYPE_IYUV, 5, "IYUV"}, FormatCase{"v210", MEDIASUBTYPE_v210, 10, "v210"},
                      FormatCase{"HDYC", MEDIASUBTYPE_HDYC, 8, "HDYC"}, FormatCase{"MJPG", MEDIASUBTYPE_MJPG, 1, "MJPG"},
                      FormatCase{"RGB565", MEDIASUBTYPE_RGB565, 1, "RGB565"},
                      FormatCase{"A2R10G10B10", MEDIASUBTYPE_A2R10G10B10, 1, "A2R10G10B10"}),
    [](const auto& info) { return std::string(info.param.label); });

struct RateCase {
    REFERENCE_TIME frameTime;
    const char* name;
};
class RateTable : public ::testing::TestWithParam<RateCase> {};

TEST_P(RateTable, DisplayNameRoundsToHundredths)
{
    DShowMediaType t(videoType(MEDIASUBTYPE_YUY2, 1920, 1080, GetParam().frameTime).get());
    EXPECT_EQ(t.GetName(), GetParam().name);
    int tpf = 0, tps = 0;
    t.GetFrameDuration(tpf, tps);
    EXPECT_EQ(tpf, int(GetParam().frameTime));
    EXPECT_EQ(tps, 10000000);
}

INSTANTIATE_TEST_SUITE_P(Rates, RateTable,
                         ::testing::Values(RateCase{333667, "1920x1080p 29.97fps"}, RateCase{333333, "1920x1080p 30.00fps"},
                                           RateCase{333367, "1920x1080p 30.00fps"}, RateCase{400000, "1920x1080p 25.00fps"},
                                           RateCase{10000000, "1920x1080p 1.00fps"}));

TEST(DShowMediaType, ShortBlockOrZeroFrameTimeGivesClearedType)
{
    for (const MediaType& mt : {videoType(MEDIASUBTYPE_YUY2, 640, 480, 333333, FORMAT_VideoInfo, 87),
                                videoType(MEDIASUBTYPE_YUY2, 640, 480, 0),
                                videoType(MEDIASUBTYPE_YUY2, 640, 480, 333333, FORMAT_VideoInfo2, 111),
                                videoType(MEDIASUBTYPE_YUY2, 640, 480, 333333, FORMAT_WaveFormatEx, 200)}) {
        DShowMediaType t(mt.get());
        EXPECT_EQ(t.GetFormat(), 0);
        EXPECT_EQ(t.GetWidth(), 0);
        EXPECT_EQ(t.GetHeight(), 0);
        EXPECT_EQ(t.GetName(), "");
        EXPECT_EQ(t.GetFormatName(), "");
    }
}

TEST(DShowMediaType, TopDownHeightIsPositiveAndInterlaceFromVideoInfo2)
{
    DShowMediaType topDown(videoType(MEDIASUBTYPE_RGB24, 640, -480, 333333).get());
    EXPECT_EQ(topDown.GetHeight(), 480);
    DShowMediaType interlaced(videoType(MEDIASUBTYPE_UYVY, 1920, 1080, 333667, FORMAT_VideoInfo2, 0, 1).get());
    EXPECT_TRUE(interlaced.IsInterlaced());
    EXPECT_EQ(interlaced.GetName(), "1920x1080i 29.97fps");
    DShowMediaType oneField(videoType(MEDIASUBTYPE_UYVY, 1920, 1080, 333667, FORMAT_VideoInfo2, 0, 3).get());
    EXPECT_FALSE(oneField.IsInterlaced());
}

TEST(DShowMediaType, NonVideoMajorTypeGivesRgb24)
{
    MediaType mt = videoType(MEDIASUBTYPE_YUY2, 640, 480, 333333);
    mt->majortype = MEDIATYPE_Interleaved;
    EXPECT_EQ(DShowMediaType(mt.get()).GetFormat(), 1);
}

TEST(DShowMediaType, BlockAllocationFailureThrows)
{
    dshow::injectFault("CoTaskMemAlloc", E_OUTOFMEMORY);
    MediaType mt;
    mt->majortype = MEDIATYPE_Video;
    EXPECT_THROW(
        {
            AM_MEDIA_TYPE raw = mt.get();
            std::uint8_t block[88] = {};
            raw.pbFormat = block;
            raw.cbFormat = sizeof block;
            DShowMediaType t(raw);
        },
        std::bad_alloc);
    dshow::clearFaults();
}

TEST(MediaTypeText, RoundTripKeepsEveryField)
{
    MediaType mt = videoType(MEDIASUBTYPE_MJPG, 1280, 720, 333333);
    mt->bFixedSizeSamples = 1;
    mt->bTemporalCompression = 0;
    mt->lSampleSize = 4294967295u;
    const std::string text = mediaTypeToText(mt.get());
    EXPECT_EQ(text.rfind("DShowMediaType:MajorType=", 0), 0u) << text;
    MediaType back;
    ASSERT_TRUE(mediaTypeFromText(back.get(), text.data(), int(text.size())));
    EXPECT_EQ(back->majortype, mt->majortype);
    EXPECT_EQ(back->subtype, mt->subtype);
    EXPECT_EQ(back->formattype, FORMAT_VideoInfo);
    EXPECT_EQ(back->lSampleSize, 4294967295u);
    EXPECT_EQ(back->bFixedSizeSamples, 1);
    ASSERT_EQ(back->cbFormat, mt->cbFormat);
    EXPECT_EQ(std::memcmp(back->pbFormat, mt->pbFormat, mt->cbFormat), 0);
}

TEST(MediaTypeText, NoBlockWritesEmptyFormatDataAndReadsBackWithoutBlock)
{
    MediaType mt;
    mt->majortype = MEDIATYPE_Video;
    mt->subtype = MEDIASUBTYPE_YUY2;
    const std::string text = mediaTypeToText(mt.get());
    EXPECT_EQ(text.substr(text.size() - 12), ":FormatData=");
    MediaType back = videoType(MEDIASUBTYPE_RGB24, 1, 1, 1);
    ASSERT_TRUE(mediaTypeFromText(back.get(), text.data(), int(text.size())));
    EXPECT_EQ(back->pbFormat, nullptr);
    EXPECT_EQ(back->cbFormat, 0u);
}

std::string chunkWith(const std::string& key, const std::string& value)
{
    const std::map<std::string, std::string> base = {
        {"MajorType", "{73646976-0000-0010-8000-00AA00389B71}"}, {"SubType", "{32595559-0000-0010-8000-00aa00389b71}"},
        {"FixedSizeSamples", "1"}, {"TemporalCompression", "0"}, {"SampleSize", "614400"},
        {"FormatType", "{00000000-0000-0000-0000-000000000000}"}};
    std::string chunk = "DShowMediaType";
    for (const auto& [k, v] : base)
        if (k != key)
            appendChunkField(chunk, k, v);
    if (value != "<missing>")
        appendChunkField(chunk, key, value);
    return chunk;
}

struct ReadCase {
    const char* label;
    const char* key;
    const char* value;
    bool ok;
};
class ReadTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadTable, AcceptsOrRefusesAndLeavesTargetAlone)
{
    const ReadCase& c = GetParam();
    const std::string text = chunkWith(c.key, c.value);
    MediaType target = videoType(MEDIASUBTYPE_RGB24, 320, 240, 333333);
    const GUID before = target->subtype;
    EXPECT_EQ(mediaTypeFromText(target.get(), text.data(), int(text.size())), c.ok) << text;
    if (!c.ok) {
        EXPECT_EQ(target->subtype, before);
        EXPECT_NE(target->pbFormat, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ReadTable,
    ::testing::Values(ReadCase{"MaxSampleSize", "SampleSize", "4294967295", true},
                      ReadCase{"SampleSizeTooBig", "SampleSize", "4294967296", false},
                      ReadCase{"SampleSizeEmpty", "SampleSize", "", false},
                      ReadCase{"SampleSizeNegative", "SampleSize", "-1", false},
                      ReadCase{"GuidShort", "SubType", "{32595559-0000-0010-8000-00aa00389b7}", false},
                      ReadCase{"GuidLong", "SubType", "{32595559-0000-0010-8000-00aa00389b711}", false},
                      ReadCase{"GuidBadDigit", "SubType", "{3259555G-0000-0010-8000-00aa00389b71}", false},
                      ReadCase{"GuidBadBrace", "SubType", "(32595559-0000-0010-8000-00aa00389b71}", false},
                      ReadCase{"NoTemporalCompression", "TemporalCompression", "<missing>", false},
                      ReadCase{"NoFormatData", "FormatData", "<missing>", true},
                      ReadCase{"FlagKeptAsNumber", "FixedSizeSamples", "7", true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(MediaTypeText, ShortFormatBlockForItsTypeIsRefused)
{
    MediaType mt = videoType(MEDIASUBTYPE_YUY2, 640, 480, 333333, FORMAT_VideoInfo, 40);
    const std::string text = mediaTypeToText(mt.get());
    MediaType target;
    EXPECT_FALSE(mediaTypeFromText(target.get(), text.data(), int(text.size())));
    MediaType full = videoType(MEDIASUBTYPE_YUY2, 640, 480, 333333, FORMAT_VideoInfo, 88);
    const std::string good = mediaTypeToText(full.get());
    EXPECT_TRUE(mediaTypeFromText(target.get(), good.data(), int(good.size())));
}

TEST(MediaTypeText, WrongNameOrMalformedChunkFails)
{
    MediaType target;
    const std::string renamed = "DVCamConfig" + chunkWith("x", "<missing>").substr(14);
    EXPECT_FALSE(mediaTypeFromText(target.get(), renamed.data(), int(renamed.size())));
    const std::string bad = "DShowMediaType:MajorType";
    EXPECT_FALSE(mediaTypeFromText(target.get(), bad.data(), int(bad.size())));
}

TEST(DvCamConfig, TextForms)
{
    int r = 0;
    std::string half = dvCamConfigToText(DVRESOLUTION_HALF);
    EXPECT_EQ(half, "DVCamConfig:ResolutionMod=DVRESOLUTION_HALF");
    ASSERT_TRUE(dvCamConfigFromText(r, half.data(), int(half.size())));
    EXPECT_EQ(r, DVRESOLUTION_HALF);
    EXPECT_EQ(dvCamConfigToText(77), "DVCamConfig:ResolutionMod=DVRESOLUTION_FULL");
    const std::string bare = "DVCamConfig";
    ASSERT_TRUE(dvCamConfigFromText(r, bare.data(), int(bare.size())));
    EXPECT_EQ(r, DVRESOLUTION_FULL);
    const std::string other = "DVCam:ResolutionMod=DVRESOLUTION_HALF";
    EXPECT_FALSE(dvCamConfigFromText(r, other.data(), int(other.size())));
    const std::string unknown = "DVCamConfig:ResolutionMod=DVRESOLUTION_TINY";
    ASSERT_TRUE(dvCamConfigFromText(r, unknown.data(), int(unknown.size())));
    EXPECT_EQ(r, DVRESOLUTION_FULL);
}

TEST(DVCamMediaType, SignalAndResolutionTable)
{
    DVCamMediaType pal(5040, DVRESOLUTION_QUARTER);
    EXPECT_EQ(pal.GetName(), "PAL (Quarter)");
    EXPECT_EQ(pal.GetWidth(), 180);
    EXPECT_EQ(pal.GetHeight(), 144);
    int f, s;
    pal.GetFrameDuration(f, s);
    EXPECT_EQ(f, 1000);
    EXPECT_EQ(s, 25000);
    EXPECT_TRUE(pal.IsInterlaced());
    EXPECT_EQ(pal.GetFormatName(), "DV");
    DVCamMediaType ntscDc(5039, DVRESOLUTION_DC);
    EXPECT_EQ(ntscDc.GetName(), "NTSC (DC)");
    EXPECT_EQ(ntscDc.GetWidth(), 88);
    EXPECT_EQ(ntscDc.GetHeight(), 60);
    DVCamMediaType full(5038, 1234);
    EXPECT_EQ(full.GetName(), "NTSC");
    EXPECT_EQ(full.GetWidth(), 720);
    DVCamMediaType none(1, DVRESOLUTION_FULL);
    EXPECT_EQ(none.GetName(), "");
    none.GetFrameDuration(f, s);
    EXPECT_EQ(f, 0);
    EXPECT_EQ(s, 0);
}

TEST(NameTables, AnalogStandardsAndPixelAspect)
{
    EXPECT_STREQ(analogStandardName(1), "NTSC");
    EXPECT_STREQ(analogStandardName(0x10), "PAL-B");
    EXPECT_STREQ(analogStandardName(0x100000), "PAL-N-Combo");
    EXPECT_STREQ(analogStandardName(0x3), "NTSC");
    EXPECT_STREQ(pixelAspectName(9), "CCIR-601");
    EXPECT_STREQ(pixelAspectName(8), "SqPx");
    EXPECT_STREQ(pixelAspectName(2), "16:9");
}

} // namespace
