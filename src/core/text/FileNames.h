#pragma once

#include <string>

class QString;
class QChar;

// The one sanitiser for outside text (device names, channel and stream names, user input)
// that becomes a file name: replaces ? < > \ / : * | " and control characters by
// replacement, and breaks up every ".." so the result names a file in the folder it is
// placed in. A name of "." or nothing but dots is replaced as a whole.
void sanitizeFileName(QString& name, QChar replacement);
std::string sanitizedFileName(const std::string& name, char replacement = '_');

// Path of a recording: "<folder>/<name>-<dateTime>_<bitrate>.mp4"; the three parts after the
// folder are sanitised.
QString makeRecordingFileName(const QString& folder, const QString& name, const QString& dateTime,
                              const QString& bitrate);

// The local time as "yyyymmdd-hhmmss", the date-time part of recording and stream names.
std::string localDateText();
