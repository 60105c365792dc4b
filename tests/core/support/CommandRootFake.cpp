#include "tests/core/support/CommandRootFake.h"

#include "core/Packet.h"

#include <algorithm>
#include <utility>

CommandRootFake::CommandRootFake(std::string name) : CommandTarget(nullptr, std::move(name), false) {}

void CommandRootFake::execCommand(Command* command)
{
    ids.push_back(command->id());
    if (auto answer = m_answers.find(command->id()); answer != m_answers.end())
        answer->second(*command);
    CommandTarget::execCommand(command);
}

void CommandRootFake::ReceivePacket(Packet* packet, int) { delete packet; }

int CommandRootFake::count(int id) const { return static_cast<int>(std::count(ids.begin(), ids.end(), id)); }

PostedCommands::PostedCommands()
{
    CommandTarget::setPoster([this](Command* command) { commands.emplace_back(command); });
}

PostedCommands::~PostedCommands() { CommandTarget::setPoster(nullptr); }

int PostedCommands::count(int id) const
{
    return static_cast<int>(
        std::count_if(commands.begin(), commands.end(), [id](const auto& command) { return command->id() == id; }));
}
