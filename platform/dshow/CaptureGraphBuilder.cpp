#include "platform/dshow/CaptureGraphBuilder.h"

#include "platform/dshow/FaultInjection.h"

HRESULT CaptureGraphBuilder::SetFiltergraph(const std::shared_ptr<FilterGraph>& graph)
{
    if (!graph)
        return E_POINTER;
    if (const HRESULT fault = dshow::injectedFault("CaptureGraphBuilder::SetFiltergraph"); FAILED(fault))
        return fault;
    m_graph = graph;
    return S_OK;
}

void CaptureGraphBuilder::upstreamOf(const GUID& category, const std::shared_ptr<Filter>& filter,
                                     std::vector<std::shared_ptr<Filter>>& out) const
{
    out.push_back(filter);
    if (category != LOOK_UPSTREAM_ONLY || !m_graph)
        return;
    for (std::size_t i = 0; i < out.size() && out.size() < 64; ++i) {
        for (const auto& pin : out[i]->pins()) {
            if (pin->direction() != PINDIR_INPUT || !pin->connectedTo())
                continue;
            Filter* up = &pin->connectedTo()->filter();
            for (const auto& candidate : m_graph->filters())
                if (candidate.get() == up)
                    out.push_back(candidate);
        }
    }
}
