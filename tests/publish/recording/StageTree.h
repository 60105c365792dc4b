#pragma once
// The small commander tree the recorder tests put a stage in: a root that keeps the file
// records the stage reports (with the level the command carried); the tests put a collecting
// sink at its outputs.
#include "core/CommandPacket.h"
#include "core/CommandTarget.h"
#include "core/Commands.h"
#include "publish/recording/LocalFileInfo.h"
#include "tests/core/support/CollectingSink.h"

#include <vector>

namespace stagetest {

class ReportRoot : public CommandTarget {
public:
    ReportRoot() : CommandTarget(nullptr, "GlobalCommander", false) {}
    void ReceivePacket(Packet* p, int) override { delete p; }
    void execCommand(Command* c) override
    {
        if (c->id() != LocalFileNameCmd::kId)
            return;
        auto* reported = static_cast<LocalFileNameCmd*>(c);
        files.push_back(*reported->info);
        files.back().level = reported->level;
    }
    std::vector<LocalFileInfo> files;
};

inline CommandPacket* marker(int kind, int profile)
{
    auto* m = new CommandPacket();
    m->kind = kind;
    m->profileIndex = profile;
    return m;
}

} // namespace stagetest
