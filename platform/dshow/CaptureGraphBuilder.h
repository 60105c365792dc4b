#pragma once
// The capture builder: bound to one graph, it finds interfaces on and upstream of a filter.
#include "platform/dshow/FilterGraph.h"

class CaptureGraphBuilder : public ComObject {
public:
    HRESULT SetFiltergraph(const std::shared_ptr<FilterGraph>& graph);
    std::shared_ptr<FilterGraph> graph() const { return m_graph; }

    // Searches `filter` and, for LOOK_UPSTREAM_ONLY, the filters upstream of it (breadth first)
    // for interface T. E_NOINTERFACE when none offers it.
    template <class T> HRESULT FindInterface(const GUID& category, const std::shared_ptr<Filter>& filter,
                                             std::shared_ptr<T>& out) const
    {
        out.reset();
        if (!filter)
            return E_POINTER;
        std::vector<std::shared_ptr<Filter>> chain;
        upstreamOf(category, filter, chain);
        for (const auto& f : chain)
            if ((out = queryInterface<T>(f)))
                return S_OK;
        return E_NOINTERFACE;
    }

private:
    void upstreamOf(const GUID& category, const std::shared_ptr<Filter>& filter,
                    std::vector<std::shared_ptr<Filter>>& out) const;
    std::shared_ptr<FilterGraph> m_graph;
};
