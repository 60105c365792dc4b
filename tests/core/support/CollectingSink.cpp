#include "tests/core/support/CollectingSink.h"

#include <algorithm>
#include <utility>

CollectingSink::CollectingSink(CommandTarget* parent, std::string name) : CommandTarget(parent, std::move(name), false) {}

void CollectingSink::ReceivePacket(Packet* packet, int pin)
{
    packets.emplace_back(packet);
    pins.push_back(pin);
}

void CollectingSink::ReceiveCommandPacket(CommandPacket* packet, int pin)
{
    markers.push_back(packet->kind);
    markerPins.push_back(pin);
    delete packet;
}

int CollectingSink::markerCount(int kind) const
{
    return static_cast<int>(std::count(markers.begin(), markers.end(), kind));
}

void CollectingSink::clear()
{
    packets.clear();
    pins.clear();
    markers.clear();
    markerPins.clear();
}
