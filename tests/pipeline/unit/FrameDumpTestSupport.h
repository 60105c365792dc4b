#pragma once
// Pictures for the frame dump tests and a JPEG reader to look at what was saved.
#include "core/VideoFrame.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

struct Rgb {
    int r, g, b;
};

// Studio-range 4:2:0 samples of the three colours of the test picture.
struct Yuv {
    uint8_t y, u, v;
};
constexpr Yuv kGreyYuv{128, 128, 128}; // about 130, 130, 130
constexpr Yuv kBlueYuv{41, 240, 110};  // about 0, 0, 255
constexpr Yuv kRedYuv{82, 90, 240};    // about 255, 0, 0
constexpr Rgb kGrey{130, 130, 130};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kRed{255, 0, 0};

// A planar 4:2:0 picture (pixel type 5) with padded rows: the top half grey, the bottom half
// blue, a red block over the middle half of both directions. Width and height even.
inline VideoFrame* testPicture(int width, int height, int stride)
{
    const int lumaBytes = stride * height;
    auto* frame = new VideoFrame(lumaBytes * 3 / 2, 0);
    frame->pixelFormat = PixelYUV12;
    frame->width = width;
    frame->height = height;
    frame->stride = stride;
    std::memset(frame->data, 0, static_cast<std::size_t>(frame->length));
    auto colourAt = [&](int x, int y) {
        if (x >= width / 4 && x < 3 * width / 4 && y >= height / 4 && y < 3 * height / 4)
            return kRedYuv;
        return y < height / 2 ? kGreyYuv : kBlueYuv;
    };
    uint8_t* u = frame->data + lumaBytes;
    uint8_t* v = u + lumaBytes / 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Yuv c = colourAt(x, y);
            frame->data[y * stride + x] = c.y;
            u[(y / 2) * (stride / 2) + x / 2] = c.u;
            v[(y / 2) * (stride / 2) + x / 2] = c.v;
        }
    return frame;
}

struct DecodedJpeg {
    bool ok = false;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    Rgb at(int x, int y) const
    {
        const uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

namespace jpegtest {
struct Error {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};
[[noreturn]] inline void leave(j_common_ptr info) { std::longjmp(reinterpret_cast<Error*>(info->err)->jump, 1); }
inline void quiet(j_common_ptr) {}

inline bool decodeInto(std::FILE* file, DecodedJpeg& out)
{
    jpeg_decompress_struct info {};
    Error error {};
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = leave;
    error.base.output_message = quiet;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.rgb.data() + static_cast<std::size_t>(info.output_scanline) * out.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}
} // namespace jpegtest

inline DecodedJpeg decodeJpeg(const std::string& path)
{
    DecodedJpeg out;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return out;
    out.ok = jpegtest::decodeInto(file, out);
    std::fclose(file);
    return out;
}

// Each channel within tolerance of the expected colour (JPEG at quality 75 on flat areas).
inline bool near(const Rgb& got, const Rgb& want, int tolerance = 16)
{
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
           std::abs(got.b - want.b) <= tolerance;
}

// The colours at the middle of the red block, in the grey top and in the blue bottom.
inline void expectTestPicture(const DecodedJpeg& image, int width, int height)
{
    ASSERT_TRUE(image.ok);
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    const Rgb centre = image.at(width / 2, height / 2);
    const Rgb top = image.at(width / 8, height / 8);
    const Rgb bottom = image.at(width / 8, 7 * height / 8);
    EXPECT_TRUE(near(centre, kRed)) << centre.r << "," << centre.g << "," << centre.b;
    EXPECT_TRUE(near(top, kGrey)) << top.r << "," << top.g << "," << top.b;
    EXPECT_TRUE(near(bottom, kBlue)) << bottom.r << "," << bottom.g << "," << bottom.b;
}

// The regular files below folder, at any depth.
inline std::vector<std::filesystem::path> filesBelow(const std::string& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    return files;
}

// Whether text has the shape of pattern, in which each '#' stands for one digit.
inline bool hasShape(const std::string& text, const std::string& pattern)
{
    if (text.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (pattern[i] == '#' ? !digit : text[i] != pattern[i])
            return false;
    }
    return true;
}
