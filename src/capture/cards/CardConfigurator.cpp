#include "capture/cards/CardConfigurator.h"

#include "core/PixelFormat.h"

int CardMediaType::GetFormat() const { return PixelYUVS422; }

void CardMediaType::GetFrameDuration(int& ticksPerFrame, int& ticksPerSecond) const
{
    ticksPerFrame = m_ticksPerFrame;
    ticksPerSecond = m_ticksPerSecond;
}
