#pragma once
// The simulated V4L2 cameras of a test program: the program runs with the camera library
// preloaded (SimV4l2Preload.cpp starts it again that way) and a camera folder of its own, and
// a test plugs cameras in by writing their description there and pulls them out by removing it.
#include <cstdint>
#include <string>
#include <vector>

namespace simv4l2 {

// The program's camera folder (STREVIX_V4L2_DIR).
std::string folder();
// The node of camera number n.
std::string node(int n);
// Plugs camera n in (or back in) with a description (see SimV4l2Device.cpp for its lines).
void plug(int n, const std::string& description);
// Pulls camera n out; true when it was there.
bool unplug(int n);
// Pulls every camera out.
void unplugAll();
// The streams the cameras were started with, in order, as "video0 YUYV 1280x720@30".
std::vector<std::string> streams();
// How many pictures the cameras have lost so far because the reader had no buffer queued when
// their time came, as a camera loses them behind a reader held up.
std::uint64_t framesLost();

} // namespace simv4l2
