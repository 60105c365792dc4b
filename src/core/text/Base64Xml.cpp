#include "core/text/Base64Xml.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789*-";

unsigned valueOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return unsigned(c - 'A');
    if (c >= 'a' && c <= 'z')
        return unsigned(c - 'a') + 26;
    if (c >= '0' && c <= '9')
        return unsigned(c - '0') + 52;
    if (c == '*')
        return 62;
    if (c == '-')
        return 63;
    return 0;
}

} // namespace

void encodeBase64Xml(const void* bytes, std::size_t length, std::string& out)
{
    const auto* in = static_cast<const unsigned char*>(bytes);
    out.clear();
    out.reserve((length + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const unsigned v = (unsigned(in[i]) << 16) | (unsigned(in[i + 1]) << 8) | in[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (length - i == 2) {
        const unsigned v = (unsigned(in[i]) << 16) | (unsigned(in[i + 1]) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    } else if (length - i == 1) {
        const unsigned v = unsigned(in[i]) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    }
}

std::string encodeBase64Xml(const void* bytes, std::size_t length)
{
    std::string out;
    encodeBase64Xml(bytes, length, out);
    return out;
}

std::string encodeBase64Xml(const std::string& bytes)
{
    return encodeBase64Xml(bytes.data(), bytes.size());
}

std::size_t decodeBase64Xml(const std::string& text, unsigned char* buffer)
{
    std::size_t written = 0;
    unsigned acc = 0;
    std::size_t position = 0;
    for (char c : text) {
        if (c == '=') {
            switch (position) {
            case 0:
                buffer[written++] = 0;
                break;
            case 1:
                buffer[written++] = static_cast<unsigned char>(acc << 2);
                break;
            case 2:
                buffer[written++] = static_cast<unsigned char>(acc >> 4);
                break;
            default:
                buffer[written++] = static_cast<unsigned char>(acc >> 10);
                buffer[written++] = static_cast<unsigned char>(acc >> 2);
                break;
            }
            return written;
        }
        acc = (acc << 6) | valueOf(c);
        if (++position == 4) {
            buffer[written++] = static_cast<unsigned char>(acc >> 16);
            buffer[written++] = static_cast<unsigned char>(acc >> 8);
            buffer[written++] = static_cast<unsigned char>(acc);
            acc = 0;
            position = 0;
        }
    }
    return written;
}

std::string decodeBase64Xml(const std::string& text)
{
    std::string out(decodedBase64Capacity(text.size()), '\0');
    out.resize(decodeBase64Xml(text, reinterpret_cast<unsigned char*>(out.data())));
    return out;
}
