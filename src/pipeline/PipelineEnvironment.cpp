#include "pipeline/PipelineEnvironment.h"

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
