#pragma once

#include "avhandles.h"

#include <string>

struct AVBufferSrcParameters;

namespace ostrel::media {

// A built filter graph with its one source and one sink.
struct FilterGraph {
    FilterGraphPtr graph;
    AVFilterContext *source = nullptr;
    AVFilterContext *sink = nullptr;

    explicit operator bool() const { return graph != nullptr; }
};

// Builds source → `chain` → sink and configures it. `chain` is a filter
// description such as "scale=640:360,format=yuv420p" (it may be empty, and
// may split and join: its open input is the source, its open output the
// sink). Throws AVFailure (step filter).
FilterGraph buildFilterGraph(const char *sourceFilter,
                             AVBufferSrcParameters *sourceParameters,
                             const char *sinkFilter,
                             const std::string &chain);

} // namespace ostrel::media
