#include "pipeline/PipelineEnvironment.h"

#include "core/CommandTarget.h"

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
