#pragma once

// Sample formats carried by audio frames. Samples are interleaved: one sample per channel
// per frame, channel 0 first.
enum SampleFormat : int {
    SampleFormatU8 = 0,      // one byte, silence 128
    SampleFormatS8 = 1,      // one signed byte
    SampleFormatS16Le = 2,   // the format every stage of the broadcast works on
    SampleFormatS16Be = 3,
    SampleFormatS24Le = 4,
    SampleFormatS24Be = 5,
    SampleFormatS32Le = 6,
    SampleFormatS32Be = 7,
    SampleFormatF32Le = 8,   // nominal range -1.0 .. 1.0
    SampleFormatF32Be = 9,
    SampleFormatCount = 10,  // no samples of this format exist; a new frame carries it
};

// Bits of one sample: 8, 16, 24 or 32; 32 for the count; 0 for anything else.
int sampleFormatBits(int format);

// The display name of a format ("16bit Le", ...; "Invalid" for unknown ids).
const char* sampleFormatName(int format);

inline bool isValidSampleFormat(int format) { return format >= 0 && format < SampleFormatCount; }
