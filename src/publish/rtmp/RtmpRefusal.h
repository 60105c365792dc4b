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
};

struct RtmpRefusal {
    RtmpRefusalKind kind = RtmpRefusalKind::None;
    std::string code; // the server's status code, empty when it gave none
};

// The refusal that a server's status code for a refused publish means.
RtmpRefusalKind publishRefusalKind(const std::string& code);
