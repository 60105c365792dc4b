#pragma once
// The volume scale shared by the mixer's master slider and its line sliders, the master
// read-out and the choice of a new line's source id.
#include <QString>

#include <vector>

namespace mixer {

constexpr int sliderTop = 1023;   // positions 0..1023
constexpr int sliderUnity = 512;  // unity gain
constexpr int snapDistance = 20;  // a dragged handle this close to unity snaps to it
// Source ids the mixing stage takes (0..31).
constexpr int maxSourceIds = 32;

// maxVolume: the factor at the top of the scale (+18 dB).
double sliderToVolume(int position, double maxVolume);
// The position of a factor, clamped to 0..1023 (the top factor itself would be 1024).
int volumeToSlider(double volume, double maxVolume);
// "-inf" for silence, else the dB of the factor with one decimal, "+" above 0.00009 dB.
QString masterLabel(double volume);
// The smallest id from 0 that neither a line (lineIds) nor a running device (devicesInUse)
// uses; -1 when all 32 are taken.
int nextSourceId(const std::vector<int>& lineIds, const std::vector<int>& devicesInUse);

} // namespace mixer
