#include "publish/h264/ConfigCommands.h"

#include "core/CommandTarget.h"
#include "core/Commands.h"
#include "core/Log.h"

#include <type_traits>

namespace {

// The catalogue gives each command its payload; a command whose first field cannot hold a
// buffer pointer is not sent, since its receivers would read the bytes from a truncated address.
template <class Cmd, class... Args>
bool executeWithBuffer(CommandTarget* root, const char* what, Args... args)
{
    if constexpr (std::is_constructible_v<Cmd, Args...>) {
        if (!root)
            return false;
        Cmd command(args...);
        root->execCommand(&command);
        return true;
    } else {
        static bool logged = false;
        if (!logged) {
            logged = true;
            log(what);
        }
        return false;
    }
}

} // namespace

bool executeInitRtmpWriter(CommandTarget* root, const uint8_t* avcc, int length, int profileIndex, bool main)
{
    return executeWithBuffer<InitRTMPWriterCmd>(
        root, "InitRTMPWriterCmd cannot carry the avcC buffer in this build; not sent",
        static_cast<const unsigned char*>(avcc), length, profileIndex, main);
}

bool executeSendAudioConfig(CommandTarget* root, const uint8_t* config, int length)
{
    return executeWithBuffer<SendAudioConfigCmd>(
        root, "SendAudioConfigCmd cannot carry the AudioSpecificConfig buffer in this build; not sent",
        static_cast<const unsigned char*>(config), length);
}
