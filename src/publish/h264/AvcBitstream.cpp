#include "publish/h264/AvcBitstream.h"

std::vector<uint8_t> buildAvcc(const std::vector<uint8_t>& sps, const std::vector<uint8_t>& pps)
{
    std::vector<uint8_t> avcc;
    if (sps.size() < 4 || sps.size() > 0xFFFF || pps.empty() || pps.size() > 0xFFFF)
        return avcc;
    avcc.reserve(sps.size() + pps.size() + 11);
    avcc.push_back(1);      // configuration version
    avcc.push_back(sps[1]); // profile_idc
    avcc.push_back(sps[2]); // constraint flags
    avcc.push_back(sps[3]); // level_idc
    avcc.push_back(0xFF);   // NAL length size 4
    avcc.push_back(0xE1);   // one SPS
    avcc.push_back(static_cast<uint8_t>(sps.size() >> 8));
    avcc.push_back(static_cast<uint8_t>(sps.size()));
    avcc.insert(avcc.end(), sps.begin(), sps.end());
    avcc.push_back(1);      // one PPS
    avcc.push_back(static_cast<uint8_t>(pps.size() >> 8));
    avcc.push_back(static_cast<uint8_t>(pps.size()));
    avcc.insert(avcc.end(), pps.begin(), pps.end());
    return avcc;
}

void appendLengthPrefixed(std::vector<uint8_t>& out, const uint8_t* nal, size_t size)
{
    const uint8_t prefix[4] = {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                               static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
    out.insert(out.end(), prefix, prefix + 4);
    out.insert(out.end(), nal, nal + size);
}

bool appendAnnexB(const uint8_t* payload, size_t size, std::vector<uint8_t>& out)
{
    static const uint8_t kStartCode[4] = {0, 0, 0, 1};
    size_t pos = 0;
    while (pos < size) {
        if (size - pos < 4)
            return false;
        const size_t n = (size_t(payload[pos]) << 24) | (size_t(payload[pos + 1]) << 16) |
                         (size_t(payload[pos + 2]) << 8) | size_t(payload[pos + 3]);
        pos += 4;
        if (n > size - pos)
            return false;
        out.insert(out.end(), kStartCode, kStartCode + 4);
        out.insert(out.end(), payload + pos, payload + pos + n);
        pos += n;
    }
    return true;
}

std::vector<char> hexBytes(const uint8_t* bytes, size_t size, size_t maxChars)
{
    static const char kHex[] = "0123456789abcdef";
    std::vector<char> text;
    for (size_t i = 0; i < size && text.size() + 3 <= maxChars; ++i) {
        text.push_back(kHex[bytes[i] >> 4]);
        text.push_back(kHex[bytes[i] & 15]);
        text.push_back(' ');
    }
    text.push_back('\0');
    return text;
}
