// The studio's own top level of the commander tree.
#include "app/GlobalCommander.h"

#include "pipeline/PipelineStages.h"
#include "ui/services/UpdateCommander.h"
#include "ui/shell/UICommander.h"

#if __has_include("publish/rtmp/ReconnectCommander.h")
#include "publish/rtmp/ReconnectCommander.h"
#define STREVIX_HAVE_RECONNECT 1
#endif

namespace {
#ifndef STREVIX_HAVE_RECONNECT
// Until the reconnection stage is linked in, the slot holds a stage that does nothing.
class ReconnectCommander : public RelayStage {
public:
    explicit ReconnectCommander(CommandTarget* parent) : RelayStage(parent, "ReconnectCommander", false, 0, {}) {}
};
#endif
} // namespace

GlobalCommander::Parts GlobalCommander::studioParts()
{
    Parts parts;
    parts.buildTree = [](GlobalCommander* root) {
        Children c;
        c.test = new TestCommander(root);
        c.ui = new UICommander(root);
        c.source = new SourceCommander(root);
        c.processor = new ProcessorCommander(root);
        c.measure = new MeasureCommander(root);
        c.update = new UpdateCommander(root);
        c.encoder = new EncoderCommander(root);
        c.frameGrabber = new FrameGrabberCommander(root);
        c.reconnect = new ReconnectCommander(root);
        c.muxBroadcast = new MuxBroadcastCommander(root);
        return c;
    };
    return parts;
}
