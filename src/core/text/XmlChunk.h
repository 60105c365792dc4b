#pragma once

#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>

// XML-friendly serialization chunk: "name:key=value:key=value". Values are percent-escaped
// (two lower-case hex digits) except the printable bytes that are safe in XML and in the
// chunk syntax. Device configurations and media types are stored this way.
class CXmlChunkBadFormat : public std::runtime_error {
public:
    CXmlChunkBadFormat();
};

// Appends ":" key "=" and the escaped value to chunk. Keys are written unchanged.
void appendChunkField(std::string& chunk, const std::string& key, const std::string& value);

// Splits a chunk into its name and fields. Fields are stored into fields (which is not
// cleared first), replacing earlier values of the same key. Throws CXmlChunkBadFormat for a
// field without "=" (a text ending in ":" included) and for a bad escape.
void parseChunk(const char* text, std::size_t length, std::string& name,
                std::map<std::string, std::string>& fields);
