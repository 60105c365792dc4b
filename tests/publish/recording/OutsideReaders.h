#pragma once
// A recording read by readers other than ffmpeg: GStreamer's MP4 demuxer and decoders to the
// end of both streams, and mediainfo's report.
#include "tools/rtmp/Subprocess.h"

#include <string>

namespace mp4test {

// True when GStreamer demuxes and decodes the video and the audio of the file to the end;
// errors holds what it printed.
inline bool gstreamerDecodes(const std::string& file, const std::string& work, std::string& errors)
{
    const std::string out = work + "/gst.txt";
    const int rc = rtmptest::run({"gst-launch-1.0", "-q", "filesrc", "location=" + file, "!", "qtdemux", "name=d",
                                  "d.video_0", "!", "queue", "!", "avdec_h264", "!", "fakesink",
                                  "d.audio_0", "!", "queue", "!", "aacparse", "!", "avdec_aac", "!", "fakesink"},
                                 out, out);
    errors = rtmptest::readFile(out);
    return rc == 0 && errors.find("ERROR") == std::string::npos;
}

// mediainfo's text report of the file.
inline std::string mediainfoReport(const std::string& file, const std::string& work)
{
    const std::string out = work + "/mediainfo.txt";
    rtmptest::run({"mediainfo", file}, out, out);
    return rtmptest::readFile(out);
}

} // namespace mp4test
