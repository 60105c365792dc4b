#pragma once

// The codec kit's H.264 decoder. A NAL extractor splits an Annex B byte stream into NAL units;
// the decoder takes them one at a time and hands back decoded pictures.

#include <cstdint>

enum : int {
    V4D_OK = 0,
    V4D_NO_NAL = 1,          // v4d_nal_extractor_next: no complete NAL unit
    V4D_NO_PICTURE = 2,      // v4d_get_picture: no decoded picture ready
    V4D_ERR_PARAM = -1,
    V4D_ERR_MEMORY = -2,
    V4D_ERR_VERSION = -3,
    V4D_ERR_DECODER = -4,    // the decoder engine failed to open or rejected the data
    V4D_ERR_OVERFLOW = -5,   // the extractor holds more than 16 MiB of unsplit data
};

// Feed flags.
enum : int32_t {
    V4D_FEED_TIME = 1,       // the time applies to the NAL units that start in this data
};

struct v4d_nal_extractor;

// initial_capacity: bytes reserved for pending data. feeds_end_nal 1: the end of every fed block
// ends a NAL unit; 0: a NAL unit ends only at the next start code or v4d_nal_extractor_flush.
v4d_nal_extractor* v4d_nal_extractor_create_ex(int32_t initial_capacity, int32_t feeds_end_nal);
void v4d_nal_extractor_destroy(v4d_nal_extractor* extractor);
int v4d_nal_extractor_feed_data(v4d_nal_extractor* extractor, const uint8_t* data, int32_t size,
                                int32_t flags, int64_t time);
// Ends the NAL unit still open (feeds_end_nal 0).
int v4d_nal_extractor_flush(v4d_nal_extractor* extractor);

// One NAL unit, beginning with its header byte (no start code).
struct v4d_nal_t {
    const uint8_t* data;
    int32_t size;
    int32_t has_time;
    int64_t time;
};

// The oldest NAL unit not yet released; valid until released or until the next feed.
int v4d_nal_extractor_next(v4d_nal_extractor* extractor, v4d_nal_t* nal);
int v4d_nal_extractor_release(v4d_nal_extractor* extractor, const v4d_nal_t* nal);

constexpr int32_t V4D_SETTINGS_SIZE = 64;

struct v4d_settings_t {
    int32_t size;         // must be V4D_SETTINGS_SIZE
    int32_t num_threads;  // decoding threads; 1 (the default) decodes a picture as its last NAL arrives
    int32_t reserved[14];
};
static_assert(sizeof(v4d_settings_t) == V4D_SETTINGS_SIZE);

int v4d_default_settings(v4d_settings_t* settings);

struct v4d_decoder;

int v4d_open_ex(const v4d_settings_t* settings, v4d_decoder** decoder);

// Decodes one NAL unit. V4D_OK: the unit was used and may be released. A unit the decoder
// rejects gives V4D_ERR_DECODER; decoding goes on with the next one.
int v4d_decode_nal(v4d_decoder* decoder, const v4d_nal_t* nal);
// The stream ended: every picture still held becomes ready. Later NAL units start a new stream.
int v4d_end_of_stream(v4d_decoder* decoder);

struct v4d_picture_t {
    int64_t time;             // the time of its first NAL unit, or -1 when it had none
    int32_t width, height;
    int32_t chroma_format;    // 1 4:2:0, 2 4:2:2, 3 4:4:4
    const uint8_t* planes[3]; // Y, U, V
    int32_t pitches[3];
};

// The oldest ready picture (V4D_OK) or V4D_NO_PICTURE; valid until released.
int v4d_get_picture(v4d_decoder* decoder, v4d_picture_t* picture);
int v4d_release_picture(v4d_decoder* decoder);

void v4d_close(v4d_decoder* decoder);

const char* v4d_error_text(int code);
