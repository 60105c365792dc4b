#pragma once
// What the capture-card audio branch of the capture graph needs of the card families: the
// finders that give a card's audio filter (each family's device list answers for its own
// cards), and the rule that picks the card's audio format.
#include "capture/CaptureDeviceInfo.h"
#include "capture/DShowDevices.h"
#include "platform/dshow/Filter.h"

#include <functional>
#include <memory>
#include <vector>

enum class CardAudioFamily { Osprey, Aja, DeckLink };

// Each finder answers the audio filter of its family's device for this card, or null. The
// AJA card's sound comes from output pin 1 of its video filter, so its finder answers that
// filter. Unset finders find nothing.
struct CardAudioSeams {
    std::function<std::shared_ptr<Filter>(const CaptureDeviceInfo& device)> ospreyAudio;
    std::function<std::shared_ptr<Filter>(const std::shared_ptr<Filter>& source)> ajaAudio;
    std::function<std::shared_ptr<Filter>(const std::shared_ptr<Filter>& source)> deckLinkAudio;
};

// The finders of the card families' configurators: the Osprey card of the device (its chosen
// audio input's filter), the AJA card of the capture filter (the capture filter itself) and the
// DeckLink card of the capture filter (the audio capture device of the same card by device
// path).
CardAudioSeams cardConfiguratorAudio();

// The capability with the most channels; on equal counts the first stays. -1 for an empty
// list (or one whose entries all have no channels).
int chooseCardAudioFormat(const std::vector<AudioMediaTypePtr>& capabilities);
