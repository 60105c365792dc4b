#include "tools/artgen/Artwork.h"

namespace artwork {

const char* const kDigitalClockFamily = "DSEG7 Classic";

} // namespace artwork
