#include "video/effects/RenderEffect.h"

RenderEffect::~RenderEffect() = default;

uint8_t* RenderEffect::MapFrame(int, int, int, bool)
{
    return nullptr;
}

void RenderEffect::CommitFrame(int) {}
