#pragma once

// Every command class of the program, defined from the catalogue table
// (core/CommandCatalogue.def).

#include "core/AudioDeviceEntry.h"
#include "core/BroadcastCodes.h"
#include "core/CaptureDeviceInfo.h"
#include "core/Command.h"
#include "core/HubWindow.h"
#include "core/MessageBoxCodes.h"
#include "core/PixelFormat.h"
#include "core/QuestionCodes.h"
#include "core/SampleFormat.h"
#include "core/settings/QualityLevels.h"

#include <QString>

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class QObject;
class QWidget;
class CommandPacket;
class HotKeyControllerWin;

// The output video frames of one stream of a multi-stream show, counted from the show's start.
struct StreamFrameCount {
    int level = 0; // the stream's quality level
    int totalFrames = 0;
};

namespace commands_detail {

// True for arguments that initialise a payload member by member (not a copy of a command).
template <class Payload, class... Args>
concept PayloadArgs = sizeof...(Args) > 0
    && !(sizeof...(Args) == 1 && (std::is_base_of_v<Payload, std::remove_cvref_t<Args>> && ...))
    && requires(Args&&... args) { Payload(std::forward<Args>(args)...); };

} // namespace commands_detail

#define STREVIX_COMMAND(ID, NAME, BASE, ...)                                                   \
    struct NAME##Payload {                                                                     \
        __VA_ARGS__                                                                            \
    };                                                                                         \
    class NAME : public BASE, public NAME##Payload {                                           \
    public:                                                                                    \
        static constexpr int kId = ID;                                                         \
        NAME() = default;                                                                      \
        template <class... Args>                                                               \
            requires commands_detail::PayloadArgs<NAME##Payload, Args...>                      \
        explicit NAME(Args&&... args) : NAME##Payload(std::forward<Args>(args)...) {}          \
        int id() const override { return ID; }                                                 \
        const char* name() const override { return #NAME; }                                    \
    };
#include "core/CommandCatalogue.def"
#undef STREVIX_COMMAND
