#pragma once

// Small commanders for the framework tests: they record what reaches them.
#include "core/Command.h"
#include "core/CommandPacket.h"
#include "core/CommandTarget.h"
#include "core/Packet.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Records the ids of the commands it sees (when its hop limit allows) and passes them on.
class RecordingCommander : public CommandTarget {
public:
    RecordingCommander(CommandTarget* parent, const std::string& name, bool threaded = false)
        : CommandTarget(parent, name, threaded)
    {
        if (parent)
            parent->addChild(this);
    }

    void execCommand(Command* command) override
    {
        if (hopsLeft(command)) {
            std::lock_guard lock(m_mutex);
            seen.push_back(name() + ":" + std::to_string(command->id()));
            hopsSeen.push_back(command->hopLimit());
        }
        if (onCommand)
            onCommand(command);
        CommandTarget::execCommand(command);
    }

    // Packets are kept (owned) in arrival order with their pin.
    void ReceivePacket(Packet* packet, int inPin) override
    {
        std::lock_guard lock(m_mutex);
        received.emplace_back(packet, inPin);
    }

    void OnStartCommandPacket(CommandPacket* packet) override
    {
        ++starts;
        CommandTarget::OnStartCommandPacket(packet);
    }
    void OnStopCommandPacket() override
    {
        ++stops;
        CommandTarget::OnStopCommandPacket();
    }

    ~RecordingCommander() override
    {
        for (auto& item : received)
            delete item.first;
    }

    std::size_t receivedCount()
    {
        std::lock_guard lock(m_mutex);
        return received.size();
    }

    std::mutex m_mutex;
    std::vector<std::string> seen;
    std::vector<int> hopsSeen;
    std::vector<std::pair<Packet*, int>> received;
    std::function<void(Command*)> onCommand;
    int starts = 0;
    int stops = 0;
};

// A plain command with a free id.
class ProbeCmd : public Command {
public:
    explicit ProbeCmd(int id = 500) : m_id(id) {}
    int id() const override { return m_id; }

private:
    int m_id;
};

inline CommandPacket* makeMarker(int kind)
{
    auto* marker = new CommandPacket();
    marker->kind = kind;
    return marker;
}
