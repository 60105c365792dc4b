#include "dialogs/mixer/AudioMixerScale.h"

#include <algorithm>
#include <cmath>

namespace mixer {

double sliderToVolume(int position, double maxVolume)
{
    position = std::clamp(position, 0, sliderTop);
    if (position < sliderUnity)
        return position / static_cast<double>(sliderUnity);
    if (position == sliderUnity)
        return 1.0;
    return 1.0 + (maxVolume - 1.0) * (position - sliderUnity) / sliderUnity;
}

int volumeToSlider(double volume, double maxVolume)
{
    if (!(volume > 0.0)) // also NaN
        return 0;
    int position;
    if (volume < 1.0)
        position = static_cast<int>(volume * sliderUnity + 0.5);
    else if (volume == 1.0 || maxVolume <= 1.0)
        position = sliderUnity;
    else
        position = static_cast<int>(std::min(sliderUnity + (volume - 1.0) / (maxVolume - 1.0) * sliderUnity + 0.5,
                                             static_cast<double>(sliderTop)));
    return std::clamp(position, 0, sliderTop);
}

QString masterLabel(double volume)
{
    if (!(volume > 0.0))
        return QStringLiteral("-inf");
    const double dB = 20.0 * std::log10(volume);
    const QString text = QString::number(dB, 'f', 1);
    return dB > 0.00009 ? QStringLiteral("+") + text : text;
}

int nextSourceId(const std::vector<int>& lineIds, const std::vector<int>& devicesInUse)
{
    for (int id = 0; id < maxSourceIds; ++id)
        if (std::find(lineIds.begin(), lineIds.end(), id) == lineIds.end() &&
            std::find(devicesInUse.begin(), devicesInUse.end(), id) == devicesInUse.end())
            return id;
    return -1;
}

} // namespace mixer
