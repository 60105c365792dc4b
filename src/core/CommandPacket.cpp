#include "core/CommandPacket.h"

CommandPacket::CommandPacket()
    : Packet(0, 0, "CommandPacket", Packet::Command, nullptr)
{
}

CommandPacket::CommandPacket(const CommandPacket* source, int length, PacketMemoryAllocator* allocator)
    : Packet(source, length, allocator)
{
    if (source) {
        copyFrom(source);
    } else {
        // Still a marker, so that receivers recognise it as one.
        name = "CommandPacket";
        type = Packet::Command;
    }
}

CommandPacket::~CommandPacket() = default;

void CommandPacket::copyFrom(const CommandPacket* source)
{
    if (!source || source == this)
        return;
    kind = source->kind;
    frameFlag = source->frameFlag;
    desktopActive = source->desktopActive;
    furtherFlag = source->furtherFlag;
    furtherInt = source->furtherInt;
    dropFactor = source->dropFactor;
    firstText = source->firstText;
    secondText = source->secondText;
    secondProfileIndex = source->secondProfileIndex;
    profileIndex = source->profileIndex;
    lastFlag = source->lastFlag;
}
