#pragma once

// Byte forms of H.264 configuration and framing shared by the encoder and decoder stages.

#include <cstddef>
#include <cstdint>
#include <vector>

// The AVCDecoderConfigurationRecord for one SPS and one PPS (NAL header bytes included), with
// 4-byte NAL lengths; empty when the SPS is shorter than 4 bytes or either is longer than 65535.
std::vector<uint8_t> buildAvcc(const std::vector<uint8_t>& sps, const std::vector<uint8_t>& pps);

// Appends big-endian 4-byte length + bytes.
void appendLengthPrefixed(std::vector<uint8_t>& out, const uint8_t* nal, size_t size);

// Appends a payload of 4-byte length-prefixed NAL units to out as an Annex B stream (each unit
// after 00 00 00 01). False when a length runs past the end; only the whole units before it are
// appended then.
bool appendAnnexB(const uint8_t* payload, size_t size, std::vector<uint8_t>& out);

// Lower-case hex bytes, each followed by a space, cut at maxChars characters.
std::vector<char> hexBytes(const uint8_t* bytes, size_t size, size_t maxChars);
