#pragma once
// A screen-cast session of the desktop portal on the session bus: CreateSession, SelectSources
// (one monitor), Start (the portal's dialog, where the user picks) and OpenPipeWireRemote, each
// request answered by the Response signal of its Request object. Failures throw ScreenCastError
// (ScreenCastError.h). The session lives until this object goes.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

struct ScreenCastChoice {
    bool embedCursor = false;     // the cursor drawn into the picture, where the portal can
    std::string restoreToken;     // the pick remembered from an earlier session; empty: ask
    int pickTimeoutMs = 180000;   // how long the user may take in the portal's dialog
    const std::atomic<bool>* cancel = nullptr; // set: give up waiting at once
};

struct ScreenCastGrant {
    int pipeWireFd = -1;          // the PipeWire remote, owned by the caller
    std::uint32_t nodeId = 0;     // the stream's node on that remote
    int width = 0, height = 0;    // the stream's size as the portal told it; 0 when it did not
    std::string restoreToken;     // to pass next time; empty when the portal keeps no pick
};

class ScreenCastPortal {
public:
    ScreenCastPortal();
    ~ScreenCastPortal();
    ScreenCastPortal(const ScreenCastPortal&) = delete;
    ScreenCastPortal& operator=(const ScreenCastPortal&) = delete;
    ScreenCastGrant open(const ScreenCastChoice& choice);

private:
    struct Session;
    std::unique_ptr<Session> m_session;
};
