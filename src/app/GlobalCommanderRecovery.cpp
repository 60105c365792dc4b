// Start-up completion of recordings that the previous run left unfinished (it crashed or was
// killed while recording).
#include "app/GlobalCommander.h"

#include "core/Log.h"
#include "publish/recording/Mp4Recovery.h"
#include "publish/recording/RTMPFileWriterCommander.h"

void GlobalCommander::recoverInterruptedRecordings()
{
    // The save folder holds plain recordings, <stream>/ chunk folders and their mp4/ folders,
    // and on multi-stream levels one user folder above those.
    for (const mp4recovery::Result& r : mp4recovery::recoverFolder(getVideoSaveFolder(), 3))
        if (mp4recovery::worthTelling(r))
            RTMPFileWriterCommander::reportRecovery(r);
}
