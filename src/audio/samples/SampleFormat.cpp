#include "audio/samples/SampleFormat.h"

int sampleFormatBits(int format)
{
    switch (format) {
    case SampleFormatU8:
    case SampleFormatS8:
        return 8;
    case SampleFormatS16Le:
    case SampleFormatS16Be:
        return 16;
    case SampleFormatS24Le:
    case SampleFormatS24Be:
        return 24;
    case SampleFormatS32Le:
    case SampleFormatS32Be:
    case SampleFormatF32Le:
    case SampleFormatF32Be:
    case SampleFormatCount:
        return 32;
    default:
        return 0;
    }
}

const char* sampleFormatName(int format)
{
    static const char* const names[] = {"8bit Unsigned", "8bit Signed",    "16bit Le",      "16bit Be",
                                        "24bit Le",      "24bit Be",       "32bit Le",      "32bit Be",
                                        "32bit Float Le", "32bit Float Be", "Invalid (Max)"};
    if (format < 0 || format > SampleFormatCount)
        return "Invalid";
    return names[format];
}
