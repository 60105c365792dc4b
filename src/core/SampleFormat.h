#pragma once

// Sample format ids of audio frames.
enum SampleFormat : int {
    SampleU8 = 0,
    SampleS8 = 1,
    SampleS16Le = 2,
    SampleS16Be = 3,
    SampleS24Le = 4,
    SampleS24Be = 5,
    SampleS32Le = 6,
    SampleS32Be = 7,
    SampleF32Le = 8,
    SampleF32Be = 9,
    SampleFormatMax = 10, // no format; what a new frame carries
};

// How a stereo source becomes one channel: SetMonoModeCmd, the stored audio_mono_mode and the
// mixer window's mono rows, in this order.
enum MonoKind : int { MonoSum = 0, MonoAverage = 1, MonoLeft = 2, MonoRight = 3 };

// Bits per sample: 0 and 1 give 8, 2 and 3 16, 4 and 5 24, 6 to 10 32, anything else 0.
int sampleFormatBits(int format);
// "8bit Unsigned" ... "32bit Float Be" for 0..9, "Invalid (Max)" for 10, else "Invalid".
const char* sampleFormatName(int format);
