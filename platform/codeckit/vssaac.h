#pragma once

// The codec kit's AAC LC encoder and decoder.

#include <cstdint>

enum : int {
    VSSAAC_OK = 0,
    VSSAAC_NO_DATA = 1,        // vssaac_take_access_unit: no access unit ready
    VSSAAC_ERR_PARAM = -1,
    VSSAAC_ERR_MEMORY = -2,
    VSSAAC_ERR_UNSUPPORTED = -3,
    VSSAAC_ERR_CODEC = -4,     // the codec engine failed
    VSSAAC_ERR_STATE = -5,     // not configured yet
    VSSAAC_ERR_BUFFER = -6,    // the output buffer is too small
};

// Input sample formats: 0 "int16", 1 "int32", 2 "float" (interleaved).
// Output formats: 1 "RAW" (access units alone), anything else "ADTS" (each with its header).
// Profiles: 2 "AAC LC", 5 "AAC HE", -5 "AAC HE2", 0 "AAC AUTO" (LC here). Only LC is coded.
// Rate control: 0 CBR, non-zero VBR.
struct vssaac_config_t {
    int32_t input_format;
    int32_t sample_rate;
    int32_t channels;
    int32_t bitrate;          // bit/s
    int32_t output_format;
    int32_t bandwidth;        // Hz, 0: the encoder's choice
    int32_t profile;
    int32_t rate_control;
};

struct vssaac_encoder;

// A new encoder for the channel count (1..8) and rate, or null.
vssaac_encoder* vssaac_new_encoder(int32_t channels, int32_t sample_rate);
void vssaac_delete_encoder(vssaac_encoder* encoder);

int vssaac_get_config(const vssaac_encoder* encoder, vssaac_config_t* config);
// Applies the configuration; *min_output_bytes is the output buffer size every take needs.
int vssaac_set_config(vssaac_encoder* encoder, const vssaac_config_t* config, int32_t* min_output_bytes);

// Interleaved PCM in the configured input format, samples_per_channel frames of it.
int vssaac_feed_pcm(vssaac_encoder* encoder, const void* pcm, int32_t samples_per_channel);
// Takes at most one access unit: *size bytes into out (capacity bytes), its time in 100-ns units
// (the time of its first sample; the encoder's start-up delay makes the first ones negative).
int vssaac_take_access_unit(vssaac_encoder* encoder, uint8_t* out, int32_t capacity, int32_t* size,
                            int64_t* time_100ns);
// Ends the stream at a stop: the PCM still collected is padded with silence to a whole block and
// encoded, and the encoder gives up the units its delay holds back. The last units are then taken
// with vssaac_take_access_unit; further PCM is refused (VSSAAC_ERR_STATE) until vssaac_set_config.
// A second call does nothing.
int vssaac_flush(vssaac_encoder* encoder);
// The AudioSpecificConfig of the configuration: returns its length in bits (0 when not
// configured) and writes its bytes to out when out is given and capacity is large enough.
int vssaac_get_audio_config_bytes(const vssaac_encoder* encoder, uint8_t* out, int32_t capacity);

const char* vssaac_format_name(int32_t input_format);
const char* vssaac_profile_name(int32_t profile);

struct vssaac_decoder;

// A decoder of ADTS streams; after vssaac_decoder_set_config it takes raw access units instead.
vssaac_decoder* vssaac_new_decoder();
void vssaac_delete_decoder(vssaac_decoder* decoder);
int vssaac_decoder_set_config(vssaac_decoder* decoder, const uint8_t* audio_specific_config, int32_t size);

// Decodes the next access unit of (data, size) into pcm as interleaved 16-bit samples. Returns the
// input bytes used, 0 when no whole unit is left, negative on an error.
int vssaac_decode(vssaac_decoder* decoder, const uint8_t* data, int32_t size, uint8_t* pcm,
                  int32_t pcm_capacity);

struct vssaac_block_info_t {
    int32_t sample_rate;
    int32_t channels;
    int32_t samples;          // per channel
    int32_t bits_per_sample;
};
// The last decoded block's shape.
int vssaac_decoded_info(const vssaac_decoder* decoder, vssaac_block_info_t* info);

const char* vssaac_error_text(int code);
