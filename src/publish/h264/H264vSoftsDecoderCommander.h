#pragma once

#include "core/CommandTarget.h"
#include "os/Mutex.h"

#include <string>

class SendSpsPpsCmd;

class H264vSoftsDecoder;

// The measurement decoder: coded pictures on input 0 are decoded to output 1 and passed on
// unchanged on output 2. It keeps the parameter sets that SendSpsPpsCmd announces, since the
// coded pictures carry none.
class H264vSoftsDecoderCommander : public CommandTarget {
public:
    enum Pin : int { CodedIn = 0, DecodedOut = 1, CodedOut = 2 };

    H264vSoftsDecoderCommander(CommandTarget* parent, const std::string& name);
    ~H264vSoftsDecoderCommander() override;

    void initialize() override;

    struct Handled;
    void on(const SendSpsPpsCmd& c);

    void ReceivePacket(Packet* packet, int inPin) override;
    void ReceiveCommandPacket(CommandPacket* packet, int inPin) override;
    void OnStartCommandPacket(CommandPacket* packet) override;
    void OnStopCommandPacket() override;

    H264vSoftsDecoder* decoder() const { return m_decoder; }

private:
    struct Sets;
    H264vSoftsDecoder* m_decoder = nullptr;
    Sets* m_sets;
    Mutex m_mutex; // SendSpsPpsCmd comes from every profile's encoder thread
};
