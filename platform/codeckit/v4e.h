#pragma once

// The codec kit's H.264 encoder: one handle encodes one picture stream into one layer, or (in
// multistream mode) into up to seven layers of their own sizes and bitrates at once. Pictures go
// in with v4e_set_frame; coded NAL units come out one at a time with v4e_get_nal and are handed
// back with v4e_release_nal.

#include <cstddef>
#include <cstdint>

constexpr int32_t V4E_SETTINGS_SIZE = 1984;
constexpr int V4E_MAX_LAYERS = 7;

// Result codes. Every call returns one; v4e_error_text gives its text.
enum : int {
    V4E_OK = 0,
    V4E_NO_NAL = 1,            // v4e_get_nal: no coded NAL unit is ready
    V4E_ERR_PARAM = -1,        // a setting or argument is out of range
    V4E_ERR_MEMORY = -2,
    V4E_ERR_VERSION = -3,      // the settings record is not of this kit's size
    V4E_ERR_UNSUPPORTED = -4,  // a valid H.264 option this kit cannot produce
    V4E_ERR_ENCODER = -5,      // the encoder engine failed
    V4E_ERR_STATE = -6,        // no handle, or input after the end of input
    V4E_ERR_FILE = -7,         // a configuration file cannot be read
    V4E_ERR_QUEUE_FULL = -8,   // coded output is not being taken; the picture was refused
    V4E_ERR_PICTURE = -9,      // the picture buffer is smaller than the configured size
};

// One enhancement layer of a multistream encode (the base layer's values are the top-level ones).
struct v4e_layer_settings_t {
    int32_t kbps;
    int32_t max_kbps;
    int32_t frame_width;
    int32_t frame_height;
    struct { int32_t i, p; } speed;
    int32_t profile_idc;
    int32_t level_idc;
};

// The settings record; the configuration files name its fields by their dotted paths
// ("rc.kbps", "svc.layer[2].frame_width"). Every field is a 32-bit integer.
struct v4e_settings_t {
    int32_t size;           // must be V4E_SETTINGS_SIZE
    int32_t profile_idc;    // 0 any, 66 Baseline, 77 Main, 100 High
    int32_t level_idc;      // 0 or less: chosen by the encoder; else 10 x the level (51 = 5.1)
    int32_t frame_width;    // coded size; 0 = the input size
    int32_t frame_height;
    struct { int32_t width, height, colorspace; } input;  // colorspace 0: YUV 4:2:0 planar
    struct { int32_t kbps, max_kbps, qp_min, qp_max; } rc; // max_kbps 0: no peak limit
    struct { int32_t i, p; } speed;                       // 0 slowest .. 9 fastest
    struct { int32_t num_units, time_scale, keyframes, idr_period, bframes; } gop;
    struct { int32_t disable, num_threads; } mt;          // num_threads 0: one per core (v4e_engine_threads)
    struct {
        int32_t multistream_mode;                         // 1: base layer plus num_layers
        int32_t num_layers;
        v4e_layer_settings_t layer[V4E_MAX_LAYERS - 1];
    } svc;
    uint8_t reserved[V4E_SETTINGS_SIZE - 71 * sizeof(int32_t)];
};
static_assert(sizeof(v4e_settings_t) == V4E_SETTINGS_SIZE);
static_assert(offsetof(v4e_settings_t, svc) == 21 * sizeof(int32_t));

// Fills the defaults. The caller sets size first; another size gives V4E_ERR_VERSION and the
// record is not touched.
int v4e_default_settings(v4e_settings_t* settings);

// Reads or writes one field by its configuration-file key.
int v4e_get_setting(const v4e_settings_t* settings, const char* key, int32_t* value);
int v4e_set_setting(v4e_settings_t* settings, const char* key, int32_t value);

// What the configuration-file reader skipped.
struct v4e_config_report_t {
    int bad_lines;          // lines that were neither "key = value", a comment nor blank
    int first_bad_line;     // 1-based number of the first of them, 0 when none
    char first_bad_text[96];
};

// Applies a configuration file to the record: one "key = value" a line, value a decimal integer,
// '#' starts a comment, blank lines are ignored. Unknown keys and malformed lines are skipped and
// counted in the report (which may be null). V4E_ERR_FILE when the file cannot be read (or is
// larger than 1 MiB); the record is then unchanged.
int v4e_read_config_file(const char* path, v4e_settings_t* settings, v4e_config_report_t* report);

struct v4e_encoder;
using v4e_handle_t = v4e_encoder*;

// Opens an encoder for the settings (V4E_OK and *handle), or returns an error code.
int v4e_open_ex(const v4e_settings_t* settings, v4e_handle_t* handle);

// The threads each layer's engine codes with for these settings: 1 when mt.disable is set or
// mt.num_threads is 1, mt.num_threads when above 1, one per online core when 0. The threads
// code whole pictures in parallel (frame threads, with the engine's own share of look-ahead
// threads), as a stand-alone x264 run with that thread count does. V4E_ERR_PARAM for no
// settings or a count that v4e_open_ex refuses (below 0 or above 128).
int v4e_engine_threads(const v4e_settings_t* settings);

// Per-picture requests.
struct v4e_frame_control_t {
    int32_t force_idr;  // non-zero: code this picture as an IDR picture in every layer
};

// Hands one YUV 4:2:0 planar picture (Y at input.width x input.height with the given pitch,
// then U and V at half size and half pitch) to the encoder. data_size is the buffer's length;
// a buffer too small for the configured size is refused. Output becomes ready for v4e_get_nal.
int v4e_set_frame(v4e_handle_t handle, int64_t time_100ns, const uint8_t* data, size_t data_size,
                  int32_t pitch, uint32_t picture_number, const v4e_frame_control_t* control);

// One coded NAL unit; data begins with the NAL header byte (no start code, no length prefix).
struct v4e_nal_t {
    int64_t time;          // 100-ns units, the time of the picture it belongs to
    const uint8_t* data;
    int32_t size;
    int32_t end_of_picture;
    int32_t key_picture;
    int32_t layer;         // 0 the base layer, 1.. the enhancement layers
};

// The oldest NAL unit not yet released (V4E_OK), or V4E_NO_NAL. It stays valid until released.
// Within a picture the layers come in order, each layer's NAL units ending with end_of_picture;
// the first NAL units of every layer are its SPS (type 7) and PPS (type 8).
int v4e_get_nal(v4e_handle_t handle, v4e_nal_t* nal);
int v4e_release_nal(v4e_handle_t handle, const v4e_nal_t* nal);

// Codes every picture still inside the encoder; their NAL units become ready. No input after it.
int v4e_end_of_input(v4e_handle_t handle);
void v4e_close(v4e_handle_t handle);

int v4e_build_number();
const char* v4e_error_text(int code);
