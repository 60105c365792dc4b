// Readable texts of the Matrox engine's result codes: 23 facilities sorted by key, each a list
// of texts indexed by the low 12 bits of the code, plus the output facility whose texts are
// built from an operation and a detail part.
#include "capture/matrox/MatroxEngine.h"

#include <algorithm>
#include <map>

namespace matrox {
namespace {

const wchar_t kHex[] = L"0123456789ABCDEF";

void appendHex(std::wstring& text, std::uint32_t value, int digits)
{
    for (int i = digits - 1; i >= 0; --i)
        text += kHex[(value >> (4 * i)) & 0xF];
}

struct FacilityRow {
    std::uint32_t key;
    std::uint32_t count;
    const wchar_t* fallback;
};

// Sorted by key (unsigned).
const FacilityRow kFacilities[] = {
    {0x89998000u, 504, L"[MATROX] Unrecognized error code - MAKE_MVHRESULTERROR(0x8"},
    {0xE2640000u, 5, L"[MATROX DRIVER] AVCIO Codec: Unrecognized error code - MAKE_MVKERROR(kulAvcioCodecFacility, 0x0"},
    {0xE2641000u, 3, L"[MATROX DRIVER] AVCIO Codec: Unrecognized error code - MAKE_MVKERROR(kulAvcioCodecFacility, 0x1"},
    {0xE2642000u, 1, L"[MATROX DRIVER] AVCIO Codec: Unrecognized error code - MAKE_MVKERROR(kulAvcioCodecFacility, 0x2"},
    {0xE2643000u, 3, L"[MATROX DRIVER] AVCIO Codec: Unrecognized error code - MAKE_MVKERROR(kulAvcioCodecFacility, 0x3"},
    {0xE2644000u, 48, L"[MATROX DRIVER] AVCIO Codec: Unrecognized error code - MAKE_MVKERROR(kulAvcioCodecFacility, 0x4"},
    {0xE3000000u, 2, L"[MATROX DRIVER] System clock: Unrecognized error code - MAKE_MVKERROR(kuiClockFacility, 0x0"},
    {0xE3060000u, 17, L"[MATROX DRIVER] Unrecognized error code - MAKE_MVKERROR(kuiMiscFacility, 0x0"},
    {0xE306F000u, 21, L"[MATROX DRIVER] Sync: Unrecognized error code - MAKE_MVKERROR(kuiFacilitySynchro, 0xF"},
    {0xE3070000u, 15, L"[MATROX DRIVER] AudioBusIO: Unrecognized error code - MAKE_MVKERROR(kulAudioBusIOFacility, 0x0"},
    {0xE30C1000u, 5, L"[MATROX DRIVER] Input: Unrecognized error code - MAKE_MVKERROR(kuiInputFacility, 0x1"},
    {0xE30F9000u, 4, L"[MATROX DRIVER] HDBOB: Unrecognized error code - MAKE_MVKERROR(kuiHDBobFacility, 0x9"},
    {0xE312A000u, 11, L"[MATROX DRIVER] LQ Scaler: Unrecognized error code - MAKE_MVKERROR(kuiLQScalerFacility, 0xA"},
    {0xE313F000u, 14, L"[MATROX DRIVER] Memory manager: Unrecognized error code - MAKE_MVKERROR(kuiMemMngrFacility, 0xF"},
    {0xE31AA000u, 10, L"[MATROX DRIVER] Neptune: Unrecognized error code - MAKE_MVKERROR(kuiNeptuneFacility, 0xA"},
    {0xE31EF000u, 48, L"[MATROX DRIVER] OnBoardIO: Unrecognized error code - MAKE_MVKERROR(kuiOnBoardIOFacility, 0xF"},
    {0xE31F0000u, 4, L"[MATROX DRIVER] Audio input: Unrecognized error code - MAKE_MVKERROR(kuiAudioInputFacility, 0x0"},
    {0xE3200000u, 3, L"[MATROX DRIVER] Audio output: Unrecognized error code - MAKE_MVKERROR(kuiAudioOutputFacility, 0x0"},
    {0xE3370000u, 6, L"[MATROX DRIVER] MXO state: Unrecognized error code - MAKE_MVKERROR(kulMxoStateFacility, 0x0"},
    {0xE400F000u, 8, L"[MATROX DRIVER] HQ Scaler: Unrecognized error code - MAKE_MVKERROR(kuiHQScalerFacility, 0xF"},
    {0xEB0B9000u, 5, L"[MATROX DRIVER] ABOB: Unrecognized error code - MAKE_MVKERROR(kuiABOBFacility, 0x9"},
    {0xEBAD3000u, 13, L"[MATROX DRIVER] BUS: Unrecognized error code - MAKE_MVKERROR(kulBusFacility, 0x3"},
    {0xEFAC9000u, 18, L"[MATROX DRIVER] Unrecognized error code - MAKE_MVKERROR(kuiGenericFacility, 0x9"},
};
constexpr std::size_t kFacilityCount = sizeof kFacilities / sizeof kFacilities[0];
static_assert(kFacilityCount == 23);

// The codes that have a description of their own; every other position of a list spells out
// its code.
const std::pair<std::uint32_t, const wchar_t*> kDescribed[] = {
    {0x89998000u, L"[MATROX] Generic failure"},
    {0x89998001u, L"[MATROX] Structure size not set or not valid"},
    {0x89998002u, L"[MATROX] The requested operation is not supported"},
    {0x89998003u, L"[MATROX] Invalid parameter"},
    {0x89998004u, L"[MATROX] Invalid pointer"},
    {0x89998005u, L"[MATROX] Not enough memory"},
    {0x89998006u, L"[MATROX] The object is not initialized"},
    {0x89998007u, L"[MATROX] The object is already initialized"},
    {0x89998010u, L"[MATROX] The operation timed out"},
    {0x89998012u, L"[MATROX] No more items in the enumeration"},
    {0xE3000000u, L"[MATROX DRIVER] System clock: Clock not available"},
    {0xE3000001u, L"[MATROX DRIVER] System clock: Clock is not running"},
    {0xE3070001u, L"[MATROX DRIVER] Audio input: Buffer format != 32 bits"},
    {0xE313F001u, L"[MATROX DRIVER] Memory manager: Out of on-board memory"},
    {0xE3370000u, L"[MATROX DRIVER] The MXO State is already Locked by another process or thread"},
    {0xE3370005u, L"[MATROX DRIVER] The MXO is unplugged, so the driver is shutting down"},
    {0xEFAC9000u, L"[MATROX DRIVER] Generic failure"},
    {0xEFAC9001u, L"[MATROX DRIVER] Invalid parameter"},
    {0xEFAC9002u, L"[MATROX DRIVER] Invalid surface format"},
};

const wchar_t* const kOutputOperations[16] = {
    L"[MATROX DRIVER] Output",
    L"[MATROX DRIVER] Output: Add Buffer failed",
    L"[MATROX DRIVER] Output: Set Still Mode failed",
    L"[MATROX DRIVER] Output: Cancel All failed",
    L"[MATROX DRIVER] Output: Cancel From failed",
    L"[MATROX DRIVER] Output: Get Preroll failed",
    L"[MATROX DRIVER] Output: Get Notif Events failed",
    L"[MATROX DRIVER] Output: Operation failed",
    L"[MATROX DRIVER] Output: Operation failed",
    L"[MATROX DRIVER] Output: Operation failed",
    L"[MATROX DRIVER] Output: Operation failed",
    L"[MATROX DRIVER] Output: Operation failed",
    L"[MATROX DRIVER] Output: Operation failed",
    L"[MATROX DRIVER] Output: Operation failed",
    L"[MATROX DRIVER] Output: Operation failed",
    L"[MATROX DRIVER] Output: Operation failed",
};
const wchar_t* const kOutputDetails[24] = {
    L"",
    L": Unrecognized error code - MAKE_MVKERROR(kuiOutputFacility, 0xF001)",
    L": Initialization Failed",
    L": Source Buffer In Error",
    L": Unrecognized error code - MAKE_MVKERROR(kuiOutputFacility, 0xF004)",
    L": Can't Get Clock Ptr",
    L": Set Callback Error",
    L": Clear Callback Error",
    L": Interface is Not Available",
    L": Can't Get Resolutions",
    L": Events is Not Created",
    L": Unrecognized error code - MAKE_MVKERROR(kuiOutputFacility, 0xF00B)",
    L": Set Still Mode Too Late",
    L": Queue Item Error",
    L": Queue Error",
    L": UnQueue Error",
    L": Synchro In Error",
    L": Register For Read Failed",
    L": Output Buffer Late Error",
    L": Buffer Time Already Queued",
    L": Polarity Mismatches",
    L": Buffer is Out Of Order",
    L": Request is Late",
    L": VBI size is invalid for the output resoluiton",
};
const wchar_t kOutputDetailFallback[] = L": Unrecognized error code - MAKE_MVKERROR(kuiOutputFacility, 0xF";
constexpr std::uint32_t kOutputFacility = 0xE30DF000u;

// The text lists, built once on first use.
struct TextTable {
    std::vector<std::vector<std::wstring>> lists;
    TextTable()
    {
        lists.resize(kFacilityCount);
        for (std::size_t f = 0; f < kFacilityCount; ++f) {
            auto& list = lists[f];
            list.reserve(kFacilities[f].count);
            for (std::uint32_t i = 0; i < kFacilities[f].count; ++i) {
                std::wstring text = kFacilities[f].fallback;
                appendHex(text, i, 3);
                text += L")";
                list.push_back(std::move(text));
            }
        }
        for (const auto& [code, text] : kDescribed) {
            const std::uint32_t key = code & 0xEFFFF000u;
            for (std::size_t f = 0; f < kFacilityCount; ++f)
                if (kFacilities[f].key == key && (code & 0xFFFu) < kFacilities[f].count)
                    lists[f][code & 0xFFFu] = text;
        }
    }
};
const TextTable& table()
{
    static const TextTable t;
    return t;
}

} // namespace

bool errorText(std::wstring& text, std::uint32_t code)
{
    const std::uint32_t facility = code & 0xEFFFF000u;
    const std::uint32_t index = code & 0xFFFu;
    const auto* end = kFacilities + kFacilityCount;
    const auto* row = std::lower_bound(kFacilities, end, facility,
                                       [](const FacilityRow& r, std::uint32_t key) { return r.key < key; });
    if (row != end && row->key == facility) {
        if (index < row->count) {
            text += table().lists[std::size_t(row - kFacilities)][index];
        } else {
            text += row->fallback;
            appendHex(text, index, 3);
            text += L")";
        }
        return true;
    }
    if (facility == kOutputFacility) {
        text += kOutputOperations[(code >> 8) & 0xFu];
        const std::uint32_t low = code & 0xFFu;
        if (index == 0) {
            text += kOutputDetailFallback;
            text += L"000)";
        } else if (low < 24) {
            text += kOutputDetails[low];
        } else {
            text += kOutputDetailFallback;
            text += L"0";
            appendHex(text, low, 2);
            text += L")";
        }
        return true;
    }
    return false;
}

const wchar_t* CHresultException::wideWhat() const noexcept
{
    if (!isFailure(code()))
        return m_context;
    if (m_full.empty()) {
        try {
            std::wstring text;
            if (m_context) {
                text = m_context;
                text += L": ";
            }
            if (!errorText(text, static_cast<std::uint32_t>(code())) && !win32::formatSystemMessage(text, code())) {
                text += L"Unrecognized Error (Error Code: 0x";
                appendHex(text, static_cast<std::uint32_t>(code()), 8);
                text += L")";
            }
            m_full = std::move(text);
        } catch (...) { // catch-all: text
            m_full.clear();
            return m_context;
        }
    }
    return m_full.c_str();
}

const char* BoardName(std::uint32_t code)
{
    static const std::map<std::uint32_t, const char*> names = {
        {1, "DS.X1000"}, {2, "DS.X1500"}, {3, "DS.X2000"}, {4, "DS.X3000"}, {5, "DS.XMIO5000"},
        {6, "DS.XMIO6000"}, {7, "DS.XMIO7000"}, {8, "DS.XMIO8000"}, {9, "DS.XMIO9000"}, {12, "Axio LE"},
        {13, "DSX LE100"}, {14, "DSX LE110"}, {15, "DSX LE200"}, {16, "DSX LE300"}, {17, "DSX LE300"},
        {18, "DSX LE500"}, {19, "RT.X2"}, {20, "X.open100"}, {21, "X.open150"}, {22, "X.open200"},
        {23, "X.open250"}, {24, "X.open300"}, {25, "X.open350"}, {26, "DSX LE 300/C"}, {27, "DSX LE/CG"},
        {28, "DSX.SD 300"}, {29, "MXO"}, {30, "Convert DVI"}, {31, "Convert DVI Plus"}, {33, "DSX.SD 100"},
        {34, "DS.XMIO2 5000"}, {35, "DS.XMIO2 6000"}, {36, "DS.XMIO2 8000"}, {38, "RT.X2 LE"},
        {40, "DSX.AVCio"}, {41, "DSX LE/CG"}, {42, "MXO2"}, {43, "MXO2Mini"}, {44, "MAX"},
        {45, "DSX LE2/CG/250"}, {46, "DS.XMIO2 8500"}, {47, "DS.XMIO2 RIO Module 1000"},
        {48, "DS.XMIO2 RIO Module 5000"}, {49, "DS.XMIO2 RIO Module 6000"}, {50, "DS.XMIO2 RIO Module 8000"},
        {51, "DS.XMIO2 RIO Module 8500"}, {52, "X264"}, {53, "X264/1000"}, {54, "MXO2-RU"}, {55, "MXO2-LE"},
        {56, "MXO2-CARD"}, {57, "X264io"}, {58, "X264io 500"}, {59, "MXO2-LE PRO"}, {60, "MXO2-LE/100"},
        {61, "Mojito/100 (MXO2-CARD/100)"}, {62, "X.264io ASI"}, {64, "Mojito/200 (MXO2-CARD/200)"},
        {65, "MXO2-LE/200"},
    };
    auto it = names.find(code);
    return it == names.end() ? nullptr : it->second;
}

} // namespace matrox
