#pragma once

// The compiled-in artwork (the strevix_artwork library): the skin's pictures under
// ":/res/transp/", the combo style sheets under ":/res/transp/qss/" and the digital-clock font
// ":/res/Fonts/digital.ttf".
namespace artwork {

// Family name of the digital-clock font once the application has registered it.
extern const char* const kDigitalClockFamily;

} // namespace artwork
