#pragma once

#include <string>

// Why a server turned the studio away while it connected or published. The stream notes the
// first refusal of its connection; the writer keeps the first of a connection sequence and
// tells the user with the broadcast error of a failed start.
enum class RtmpRefusalKind : int {
    None = 0,
    Connection,      // connect answered with "_error" (application or address refused)
    Login,           // the login was refused: connect with a user name, or the Akamai login
    StreamName,      // publish refused the stream name (NetStream.Publish.BadName)
    Publish,         // publish or createStream refused for another reason
    UnexpectedReply, // an answer of the wrong form (types or values the command cannot use)
    // The HTTP tunnel (RTMPT) failed, with code: the server could not be reached; it answered
    // with an HTTP status other than 200 (code: the status); it sent no reply in time (code: the
    // seconds); its reply passed the input's bound (code: the MiB); its reply could not be read
    // (code: what was wrong with it).
    TunnelUnreachable,
    TunnelStatus,
    TunnelNoReply,
    TunnelTooLarge,
    TunnelUnreadable,
};

struct RtmpRefusal {
    RtmpRefusalKind kind = RtmpRefusalKind::None;
    std::string code; // the server's status code (or the tunnel's figure), empty when there is none
};

// The refusal that a server's status code for a refused publish means.
RtmpRefusalKind publishRefusalKind(const std::string& code);
