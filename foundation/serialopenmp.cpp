#include "serialopenmp.h"

#include <atomic>
#include <dlfcn.h>
#include <vector>

namespace ostrel::foundation {
namespace {

thread_local int serialDepth = 0;

// The runtime's own entry `name`, looked up when first needed (the runtime
// may be loaded after this library, with the library that uses it); null
// without the runtime.
template<typename Entry>
Entry runtimeEntry(std::atomic<Entry> &cached, const char *name, const char *version)
{
    Entry entry = cached.load(std::memory_order_acquire);
    if (!entry) {
        if (void *runtime = ::dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD)) {
            entry = reinterpret_cast<Entry>(::dlvsym(runtime, name, version));
            ::dlclose(runtime);
        }
        cached.store(entry, std::memory_order_release);
    }
    return entry;
}

// How many parallel regions around this thread the runtime knows of.
int runtimeLevel()
{
    static std::atomic<int (*)()> entry { nullptr };
    const auto level = runtimeEntry(entry, "omp_get_level", "OMP_3.0");
    return level ? level() : 0;
}

// The sections of the constructs opened here while serial, innermost last:
// the next to hand out and how many there are. One opened with its region
// (parallel sections) ends with the region, one opened on its own with its
// end call.
struct Sections {
    unsigned next;
    unsigned count;
    bool endsWithRegion;
};
thread_local std::vector<Sections> openSections;

} // namespace

SerialOpenMP::SerialOpenMP()
{
    ++serialDepth;
}

SerialOpenMP::~SerialOpenMP()
{
    --serialDepth;
}

bool SerialOpenMP::active()
{
    // Inside a team of the runtime's, the region's code would read that
    // team's thread number and count and do only its share.
    return serialDepth > 0 && runtimeLevel() == 0;
}

} // namespace ostrel::foundation

// GCC's OpenMP runtime (libgomp) starts every `#pragma omp parallel` region
// and hands out `sections` through the entries below. This library is loaded
// ahead of the runtime by every program of ours, so calls from any library
// reach these definitions first. On a thread inside a SerialOpenMP, and
// should the runtime be missing, a region runs as a plain call, as a team of
// one would: its code asks the runtime for its thread number and count, which
// are 0 and 1 outside a team, its barriers and loops run as for one thread,
// and its sections are handed out here, in order. Everything else goes on to
// the runtime.
namespace {

using ostrel::foundation::openSections;
using ostrel::foundation::runtimeEntry;
using ostrel::foundation::SerialOpenMP;
using Region = void (*)(void *);

// The runtime's entry for a call from this thread, or null to serve it here.
template<typename Entry>
Entry forwardTo(std::atomic<Entry> &cached, const char *name, const char *version)
{
    return SerialOpenMP::active() ? nullptr : runtimeEntry(cached, name, version);
}

unsigned nextSection()
{
    if (openSections.empty()) {
        return 0;
    }
    auto &sections = openSections.back();
    return sections.next <= sections.count ? sections.next++ : 0;
}

// The end of a sections construct, with or without its barrier (a thread
// alone has nobody to wait for).
void endSections(std::atomic<void (*)()> &entry, const char *name)
{
    if (const auto runtime = forwardTo(entry, name, "GOMP_1.0")) {
        runtime();
        return;
    }
    if (!openSections.empty() && !openSections.back().endsWithRegion) {
        openSections.pop_back();
    }
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void GOMP_parallel(Region region, void *data, unsigned threads, unsigned flags)
{
    static std::atomic<void (*)(Region, void *, unsigned, unsigned)> entry { nullptr };
    if (const auto runtime = forwardTo(entry, "GOMP_parallel", "GOMP_4.0")) {
        runtime(region, data, threads, flags);
        return;
    }
    region(data);
}

__attribute__((visibility("default"))) void
GOMP_parallel_sections(Region region, void *data, unsigned threads, unsigned count, unsigned flags)
{
    static std::atomic<void (*)(Region, void *, unsigned, unsigned, unsigned)> entry { nullptr };
    if (const auto runtime = forwardTo(entry, "GOMP_parallel_sections", "GOMP_4.0")) {
        runtime(region, data, threads, count, flags);
        return;
    }
    openSections.push_back({ 1, count, true });
    region(data);
    openSections.pop_back();
}

__attribute__((visibility("default"))) unsigned GOMP_sections_start(unsigned count)
{
    static std::atomic<unsigned (*)(unsigned)> entry { nullptr };
    if (const auto runtime = forwardTo(entry, "GOMP_sections_start", "GOMP_1.0")) {
        return runtime(count);
    }
    openSections.push_back({ 1, count, false });
    return nextSection();
}

__attribute__((visibility("default"))) unsigned GOMP_sections_next()
{
    static std::atomic<unsigned (*)()> entry { nullptr };
    if (const auto runtime = forwardTo(entry, "GOMP_sections_next", "GOMP_1.0")) {
        return runtime();
    }
    return nextSection();
}

__attribute__((visibility("default"))) void GOMP_sections_end()
{
    static std::atomic<void (*)()> entry { nullptr };
    endSections(entry, "GOMP_sections_end");
}

__attribute__((visibility("default"))) void GOMP_sections_end_nowait()
{
    static std::atomic<void (*)()> entry { nullptr };
    endSections(entry, "GOMP_sections_end_nowait");
}

} // extern "C"
