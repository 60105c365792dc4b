#pragma once
// One channel of the logged-in account as the channel guide lists it, and the ordered list of
// them (in the order of the service's reply). Plain values, copied freely.
#include <string>
#include <vector>

struct ChannelInfo {
    int id = 0;               // the channel's number
    std::string shortName;    // the channel key: what rtmp_quorvan_channel stores
    std::string fullName;     // the title shown; may be empty
    bool isOwner = false;     // the attribute read exactly "true"
    std::string role;         // the user's role on the channel, as text
    bool isPro = false;       // the attribute read exactly "true"
    bool valid = true;        // every required attribute was there; an invalid one is never listed
};

using ChannelInfoList = std::vector<ChannelInfo>;
