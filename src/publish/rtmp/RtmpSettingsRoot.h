#pragma once

namespace settings {
class QuorvanSettings;
}

// The settings root that the publishing stages made without one read; the start-up code that
// builds the commander tree installs it once.
void setRtmpSettingsRoot(settings::QuorvanSettings* root);
settings::QuorvanSettings* rtmpSettingsRoot();
