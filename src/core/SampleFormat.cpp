#include "core/SampleFormat.h"

int sampleFormatBits(int format)
{
    switch (format) {
    case 0: case 1: return 8;
    case 2: case 3: return 16;
    case 4: case 5: return 24;
    case 6: case 7: case 8: case 9: case 10: return 32;
    default: return 0;
    }
}

const char* sampleFormatName(int format)
{
    static const char* const names[] = {
        "8bit Unsigned", "8bit Signed", "16bit Le", "16bit Be", "24bit Le",
        "24bit Be", "32bit Le", "32bit Be", "32bit Float Le", "32bit Float Be",
    };
    if (format >= 0 && format < 10)
        return names[format];
    return format == 10 ? "Invalid (Max)" : "Invalid";
}
