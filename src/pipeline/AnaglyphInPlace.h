#pragma once
// A stereoscopic picture (two views side by side or one above the other, by its 3D layout code)
// turned into one red/cyan anaglyph in its own buffer: side-by-side pictures become half as
// wide (their stride with them), stacked ones half as high.
class VideoFrame;

// True when the picture was composed; false (and the picture untouched) for a picture without a
// 3D layout, of another pixel format than RGB24/RGB32, or whose rows do not fit its buffer. An
// odd width (side by side) or height (stacked) leaves the last column or row out.
bool makeAnaglyphInPlace(VideoFrame& frame);
