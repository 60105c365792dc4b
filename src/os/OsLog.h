#pragma once

// Diagnostics of the Linux layer. The os layer sits below the log of the framework, so it
// writes through a sink that the log installs when it is linked in; until then the lines go
// to stderr.
using OsLogSink = void (*)(const char* text);

void setOsLogSink(OsLogSink sink);
void osLog(const char* text);
