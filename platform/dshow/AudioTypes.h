#pragma once
// Audio media types of the layer, and the ending of an output pin with the graph's renderer.
#include "platform/dshow/FilterGraph.h"

constexpr HRESULT VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218u);

// An audio media type of interleaved PCM with a WAVEFORMATEX block.
void makePcmAudioType(AM_MEDIA_TYPE& mt, int channels, int rate, int bitsPerSample);

// Ends an output pin with the graph's own renderer for its type. This layer has no renderer
// that plays sound or shows pictures: VFW_E_CANNOT_RENDER, and the pin stays open.
HRESULT renderPin(FilterGraph& graph, Pin* out);
