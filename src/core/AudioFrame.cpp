#include "core/AudioFrame.h"

AudioFrame::AudioFrame(int length, int tag, PacketMemoryAllocator* allocator)
    : Packet(length, tag, "AudioFrame", Packet::Audio, allocator)
{
}

AudioFrame::~AudioFrame() = default;

AudioFrame* AudioFrame::createLike(int newLength, PacketMemoryAllocator* allocator) const
{
    AudioFrame* frame = new AudioFrame(newLength, tag, allocator);
    frame->deviceTime = deviceTime;
    frame->secondTime = secondTime;
    frame->sampleCount = sampleCount;
    frame->samplePosition = samplePosition;
    frame->channels = channels;
    frame->sampleRate = sampleRate;
    frame->sampleFormat = sampleFormat;
    frame->gain = gain;
    frame->sourceId = sourceId;
    frame->sourceKind = sourceKind;
    frame->codec = codec;
    frame->profileIndex = profileIndex;
    frame->lastFlag = lastFlag;
    frame->dropMark = dropMark;
    frame->mute = mute;
    frame->timeStamp = timeStamp;
    return frame;
}
