#pragma once

#include <string>

namespace settings {
class QuorvanSettings;
}

// The settings root that the publishing stages made without one read; the start-up code that
// builds the commander tree installs it once.
void setRtmpSettingsRoot(settings::QuorvanSettings* root);
settings::QuorvanSettings* rtmpSettingsRoot();

// The account's secrets a broadcast publishes with. They live in the keyring, which is asked on
// the application's thread only: the root hands them over here as a broadcast starts, and the
// writers take them on their own threads.
struct RtmpSecrets {
    std::string password;     // the account password, in the application path
    std::string prodUser;     // the second ingest point's login
    std::string prodPassword;
};
void setRtmpSecrets(const RtmpSecrets& secrets);
RtmpSecrets rtmpSecrets();
