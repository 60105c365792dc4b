#pragma once
// Simulated professional capture cards: AJA, DeckLink and Osprey boards whose DirectShow
// filters are found through the device registry like any capture device. Each board keeps its
// state in a shared record (the filters made from it read and change it, as the filters of a
// real card talk to its one driver), records the control calls it receives, and fails any
// control call on demand through dshow::injectFault with the step "<Interface>::<Method>"
// (for example "AjaControl::SetVideoSource", "OspreyRouting::SetRoute").
//
// The AJA card's sound is output pin 1 of its video filter; the DeckLink and Osprey cards have
// audio capture filters of their own. Every one sends a stereo tone (ToneStream).
//
// Device paths follow the plug-and-play form "\\?\<bus>#<device>#<instance>#<function>": the
// video and audio devices of one card share everything up to the last "#".
#include "platform/dshow/TestPatternFilter.h"
#include "platform/dshow/cardaudio/ToneAudioSource.h"
#include "platform/dshow/cards/CardInterfaces.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace simcards {

struct AjaBoard {
    std::mutex mutex;
    std::uint16_t boardNumber = 0, videoSource = 0, videoFormat = 1, reference = 0, fourcc = 0, audioSource = 0;
    std::uint16_t signalFormat = 32; // format code of the signal at the input
    std::uint32_t dropped = 0;
    std::vector<std::string> calls; // "SetVideoSource(3)", in the order received
};

struct DeckLinkBoard {
    std::mutex mutex;
    MediaType format; // the format set on the capture pin; majortype GUID_NULL when none
    bool digital = true, analog = false;
    int audioInput = 0;
    std::vector<std::string> calls; // "SetVideoInput(1,0,0)", "SetAudioInput(2)"
};

struct OspreyAudioSpec {
    std::string friendlyName;
    bool avStream = true; // the driver answers the Osprey audio property set
};

struct OspreyBoard {
    std::mutex mutex;
    std::vector<PhysicalConnectorType> connectors;
    std::uint32_t route = 0;
    long tvFormat = 0x1;
    std::uint32_t pictureFormat = 0x10; // bits 0-1 the aspect mode; the others the driver's
    std::uint32_t control = 0xFFFFFFFF;
    std::u16string name;
    std::vector<std::string> calls;
};

struct PluggedCard {
    std::string videoPath;
    std::vector<std::string> audioPaths;
};

template <class Board> struct Card {
    std::shared_ptr<Board> board;
    PluggedCard paths;
};

// The class ids of the card filters (one per family, as each maker ships one filter).
extern const GUID CLSID_AjaCapture, CLSID_DeckLinkVideoCapture, CLSID_DeckLinkAudioCapture, CLSID_OspreyCapture,
    CLSID_OspreyAudioCapture;

// Plugs card `index` of the family into the registry (announced to its listeners). The
// friendly name defaults to the family's name with the index.
Card<AjaBoard> plugAjaCard(int index, const std::string& friendlyName = {});
Card<DeckLinkBoard> plugDeckLinkCard(int index, const std::string& friendlyName = {}, bool withAudio = true);
// The card's video device is named `friendlyName`; the driver reports `name` as the card's own
// name (defaults to the friendly name). Audio devices in the kernel-streaming capture category.
Card<OspreyBoard> plugOspreyCard(int index, const std::string& friendlyName,
                                 std::vector<PhysicalConnectorType> connectors, std::vector<OspreyAudioSpec> audio,
                                 const std::u16string& name = {});
// Pulls every device of the card.
void unplugCard(const PluggedCard& card);

// The picture size and frame interval of an AJA video format code (the card streams the format
// it was last set to); false for a code the card does not know.
bool ajaSignalOf(int code, int& width, int& height, REFERENCE_TIME& interval);

// The video formats the families' filters offer (8-bit YUY2).
std::vector<CaptureFormat> ajaFormats();
std::vector<CaptureFormat> deckLinkFormats();
std::vector<CaptureFormat> ospreyFormats();

// The audio capture filter of a card: one capture pin of 16-bit PCM at 48 kHz that sends the
// card's tone while the graph runs.
class CardAudioFilter : public ToneAudioSource {
public:
    CardAudioFilter(const GUID& classId, int channels);
};

} // namespace simcards
