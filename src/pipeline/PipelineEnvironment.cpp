#include "pipeline/PipelineEnvironment.h"

#include "core/CommandTarget.h"
#include "core/Commands.h"
#include "core/DebugLog.h"

namespace {
PipelineEnvironment& installed()
{
    static PipelineEnvironment environment;
    return environment;
}
} // namespace

void setPipelineEnvironment(PipelineEnvironment environment) { installed() = std::move(environment); }

const PipelineEnvironment& pipelineEnvironment() { return installed(); }

settings::QuorvanSettings* pipelineSettings() { return installed().settings; }

GlobalMemoryAllocator* pipelineAllocator() { return installed().allocator; }

void executeAtPipelineRoot(Command& command)
{
    if (CommandTarget* root = installed().root)
        root->execCommand(&command);
}

void reportNoMemory(const char* stage)
{
    logf1("%s:: *** NO Memory!!", stage);
    CommandTarget::post(new MemoryShortageAlertCmd(MemoryShortage::Critical));
}
