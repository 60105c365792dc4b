#include "publish/h264/ConfigCommands.h"

#include "core/CommandTarget.h"
#include "core/Commands.h"

bool executeInitRtmpWriter(CommandTarget* root, const uint8_t* avcc, int length, int profileIndex, bool main)
{
    if (!root)
        return false;
    InitRTMPWriterCmd command(static_cast<const unsigned char*>(avcc), length, settings::qualityLevelNumber(profileIndex), main);
    root->execCommand(&command);
    return true;
}

bool executeSendAudioConfig(CommandTarget* root, const uint8_t* config, int length)
{
    if (!root)
        return false;
    SendAudioConfigCmd command(static_cast<const unsigned char*>(config), length);
    root->execCommand(&command);
    return true;
}
