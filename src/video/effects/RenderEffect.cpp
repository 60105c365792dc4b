#include "video/effects/RenderEffect.h"

RenderEffect::~RenderEffect() = default;
