#include "pipeline/BroadcastHealth.h"

#include <cmath>

std::string_view healthFaultName(HealthFault fault)
{
    switch (fault) {
    case HealthFault::None: return "every fact holds";
    case HealthFault::RateLow: return "a stream airs below its level's rate";
    case HealthFault::AudioVideoApart: return "the aired sound and picture are more than a frame apart";
    case HealthFault::PictureFrozen: return "a picture source gives no new pictures";
    case HealthFault::SoundSilent: return "a sound device gives no samples";
    case HealthFault::ProcessorLoad: return "the processor is loaded over 80%";
    case HealthFault::MuxerQueueLong: return "the muxer queue is past its limit";
    case HealthFault::MediaDropped: return "media was dropped for the network";
    case HealthFault::SlowLink: return "the ingest acknowledges less than the encoders make";
    case HealthFault::IngestSilent: return "the ingest acknowledges nothing";
    case HealthFault::ConnectionLost: return "the connection to the ingest is lost";
    }
    return "an unknown fact fails";
}

namespace {
BroadcastStatus statusOf(HealthFault fault)
{
    switch (fault) {
    case HealthFault::None: return BroadcastStatus::Perfect;
    case HealthFault::ConnectionLost:
    case HealthFault::IngestSilent: return BroadcastStatus::Connection;
    case HealthFault::SlowLink:
    case HealthFault::MediaDropped:
    case HealthFault::MuxerQueueLong: return BroadcastStatus::Bandwidth;
    case HealthFault::ProcessorLoad:
    case HealthFault::SoundSilent:
    case HealthFault::PictureFrozen:
    case HealthFault::AudioVideoApart:
    case HealthFault::RateLow: return BroadcastStatus::Processor;
    }
    return BroadcastStatus::Processor;
}

// The network's and the processor's faults, which show at once.
HealthFault linkFault(const HealthFacts& f)
{
    if (f.connectionLost)
        return HealthFault::ConnectionLost;
    if (f.ingestSilent)
        return HealthFault::IngestSilent;
    if (f.backlogMs > BroadcastHealth::kSlowBacklogMs)
        return HealthFault::SlowLink;
    if (f.mediaDropped)
        return HealthFault::MediaDropped;
    if (f.muxerQueueLong)
        return HealthFault::MuxerQueueLong;
    if (f.processorLoad > BroadcastHealth::kProcessorLimit)
        return HealthFault::ProcessorLoad;
    return HealthFault::None;
}

// The show's own faults, which must last before they show.
HealthFault ownFault(const HealthFacts& f)
{
    if (!f.soundDelivers)
        return HealthFault::SoundSilent;
    if (!f.picturesFresh)
        return HealthFault::PictureFrozen;
    if (f.audioVideoApartMs > f.frameMs)
        return HealthFault::AudioVideoApart;
    if (!f.ratesHeld)
        return HealthFault::RateLow;
    return HealthFault::None;
}
} // namespace

void BroadcastHealth::reset()
{
    *this = BroadcastHealth{};
}

HealthFault BroadcastHealth::worstFault(const HealthFacts& facts, double now)
{
    const HealthFault own = ownFault(facts);
    if (own == HealthFault::None)
        m_ownFaultSince = -1.0;
    else if (m_ownFaultSince < 0.0)
        m_ownFaultSince = now;
    const bool ownLasted = own != HealthFault::None && now - m_ownFaultSince >= kOnsetMs;
    const HealthFault link = linkFault(facts);
    if (!ownLasted)
        return link;
    return static_cast<int>(link) > static_cast<int>(own) ? link : own;
}

HealthVerdict BroadcastHealth::update(const HealthFacts& facts, double now)
{
    const HealthFault fault = worstFault(facts, now);
    const bool ownFailing = m_ownFaultSince >= 0.0;
    if (fault != HealthFault::None) {
        m_allHeldSince = -1.0;
        m_verdict = {statusOf(fault), fault};
        return m_verdict;
    }
    // A fact of the show's own that has not lasted yet holds the status where it is.
    if (ownFailing || m_verdict.fault == HealthFault::None) {
        m_allHeldSince = ownFailing ? -1.0 : m_allHeldSince;
        return m_verdict;
    }
    if (m_allHeldSince < 0.0)
        m_allHeldSince = now;
    if (now - m_allHeldSince >= kRecoveryMs) {
        m_verdict = {};
        m_allHeldSince = -1.0;
    }
    return m_verdict;
}

int BroadcastHealth::shownText(const HealthVerdict& verdict, int n)
{
    if (verdict.status == BroadcastStatus::Processor && verdict.fault != HealthFault::ProcessorLoad)
        return 1 + n % 2;
    return n;
}
