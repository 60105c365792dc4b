#pragma once
// The small commander tree the recorder tests put a stage in: a root that keeps the file
// records the stage reports (with the level the command carried); the tests put a collecting
// sink at its outputs.
#include "core/CommandPacket.h"
#include "core/CommandTarget.h"
#include "core/Commands.h"
#include "publish/recording/LocalFileInfo.h"
#include "tests/core/support/CollectingSink.h"
#include "tests/core/support/CommandRootFake.h"

#include <vector>

namespace stagetest {

// The root a recording stage reports its files to: it keeps each file as reported.
class ReportRoot : public CommandRootFake {
public:
    ReportRoot() : CommandRootFake("GlobalCommander", Routing::None)
    {
        answer<LocalFileNameCmd>([this](LocalFileNameCmd& reported) {
            files.push_back(*reported.info);
            files.back().level = reported.level;
        });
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
