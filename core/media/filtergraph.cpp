/*
 * Assembles an FFmpeg filter graph between one source and one sink, then configures it so frames
 * can flow. The graph owns both end filters; source and sink are plain pointers that live as long
 * as it does, and a throw halfway frees everything through it.
 */
#include "filtergraph.h"

extern "C" {
#include <libavfilter/buffersrc.h>
}

namespace ostrel::media {
namespace {

using Step = AVFailure::Step;

// Frees the whole linked list; FFmpeg wants the pointer's address, here that of the local copy.
struct InOutDeleter {
    void operator()(AVFilterInOut *io) const { avfilter_inout_free(&io); }
};

} // namespace

FilterGraph buildFilterGraph(const char *sourceFilter,
                             AVBufferSrcParameters *sourceParameters,
                             const char *sinkFilter,
                             const std::string &chain)
{
    FilterGraph built;
    built.graph.reset(avfilter_graph_alloc());
    if (!built.graph) {
        throw std::bad_alloc();
    }
    AVFilterGraph *graph = built.graph.get();
    // Allocated without initialising, because the source needs its parameters set before
    // avfilter_init_str runs.
    built.source = avfilter_graph_alloc_filter(graph, avfilter_get_by_name(sourceFilter), "in");
    if (!built.source) {
        throw AVFailure(Step::filter, AVERROR_FILTER_NOT_FOUND);
    }
    checked(Step::filter, av_buffersrc_parameters_set(built.source, sourceParameters));
    checked(Step::filter, avfilter_init_str(built.source, nullptr));
    checked(Step::filter,
            avfilter_graph_create_filter(&built.sink, avfilter_get_by_name(sinkFilter), "out", nullptr, nullptr, graph));
    if (chain.empty()) {
        checked(Step::filter, avfilter_link(built.source, 0, built.sink, 0));
    } else {
        // The chain's open ends are named "in" and "out" from its own side.
        std::unique_ptr<AVFilterInOut, InOutDeleter> outputs(avfilter_inout_alloc());
        std::unique_ptr<AVFilterInOut, InOutDeleter> inputs(avfilter_inout_alloc());
        if (!outputs || !inputs) {
            throw std::bad_alloc();
        }
        // The name must come from av_strdup, since avfilter_inout_free releases it with FFmpeg's
        // allocator.
        outputs->name = av_strdup("in");
        outputs->filter_ctx = built.source;
        outputs->pad_idx = 0;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = built.sink;
        inputs->pad_idx = 0;
        // The parser rewrites both list pointers to whatever stays unlinked, so the owners let go
        // first and the remainders are freed before a failure can throw.
        AVFilterInOut *in = inputs.release();
        AVFilterInOut *out = outputs.release();
        const int parsed = avfilter_graph_parse_ptr(graph, chain.c_str(), &in, &out, nullptr);
        avfilter_inout_free(&in);
        avfilter_inout_free(&out);
        checked(Step::filter, parsed);
    }
    checked(Step::filter, avfilter_graph_config(graph, nullptr));
    return built;
}

} // namespace ostrel::media
