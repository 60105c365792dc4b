#include "tests/core/support/CommandRootFake.h"

#include "core/Packet.h"

#include <algorithm>
#include <utility>

CommandRootFake::CommandRootFake(std::string name, Routing routing)
    : CommandTarget(nullptr, std::move(name), false), m_routing(routing)
{
}

void CommandRootFake::execCommand(Command* command)
{
    {
        std::lock_guard<std::mutex> lock(*m_idsMutex);
        ids.push_back(command->id());
    }
    if (auto answer = m_answers.find(command->id()); answer != m_answers.end())
        answer->second(*command);
    if (m_routing == Routing::ToChildren)
        CommandTarget::execCommand(command);
}

void CommandRootFake::ReceivePacket(Packet* packet, int) { delete packet; }

int CommandRootFake::count(int id) const
{
    std::lock_guard<std::mutex> lock(*m_idsMutex);
    return static_cast<int>(std::count(ids.begin(), ids.end(), id));
}

PostedCommands::PostedCommands()
{
    CommandTarget::setPoster([this](Command* command) {
        if (handler)
            handler(*command);
        std::lock_guard<std::mutex> lock(*m_mutex);
        commands.emplace_back(command);
    });
}

PostedCommands::~PostedCommands() { CommandTarget::setPoster(nullptr); }

std::vector<Command*> PostedCommands::takeNew()
{
    std::lock_guard<std::mutex> lock(*m_mutex);
    std::vector<Command*> out;
    for (; m_taken < commands.size(); ++m_taken)
        out.push_back(commands[m_taken].get());
    return out;
}

int PostedCommands::count(int id) const
{
    std::lock_guard<std::mutex> lock(*m_mutex);
    return static_cast<int>(
        std::count_if(commands.begin(), commands.end(), [id](const auto& command) { return command->id() == id; }));
}
