#pragma once
// The collecting sink of the stage tests: the end of a chain that keeps what reaches it.
#include "core/CommandPacket.h"
#include "core/CommandTarget.h"
#include "core/Packet.h"

#include <memory>
#include <string>
#include <vector>

// Keeps every packet it is handed (it owns them until clear() or its end) with the pin each
// came in on, and the kind and pin of every command packet (the command packets themselves are
// freed on arrival). Used from one thread; SharedCollectingSink is the one for chains that send
// from threads of their own.
class CollectingSink : public CommandTarget {
public:
    explicit CollectingSink(CommandTarget* parent = nullptr, std::string name = "Sink");

    void ReceivePacket(Packet* packet, int pin) override;
    void ReceiveCommandPacket(CommandPacket* packet, int pin) override;

    // The kept packets of type T, in arrival order (owned by the sink).
    template <class T>
    std::vector<T*> of() const
    {
        std::vector<T*> out;
        for (const auto& p : packets)
            if (auto* t = dynamic_cast<T*>(p.get()))
                out.push_back(t);
        return out;
    }
    // How many command packets of this kind arrived.
    int markerCount(int kind) const;
    // Frees the kept packets and forgets the pins and markers.
    void clear();

    std::vector<std::unique_ptr<Packet>> packets;
    std::vector<int> pins;
    std::vector<int> markers;
    std::vector<int> markerPins;
};
