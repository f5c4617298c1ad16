#pragma once

#include <QtGlobal>

namespace ostrel::foundation {

// While at least one is alive, memory freed by heavy work stays with the
// process for its next allocation instead of going back to the system and
// returning page by page, every first touch a page fault: blocks up to 64 MiB
// come from the heap rather than a mapping of their own, and up to 256 MiB
// free at the heap's top is kept. A picture or a page of a run reuses what the
// previous one freed. When the last one ends, the defaults come back and what
// is free goes back to the system (on the CPU pool, after the run), so an
// idle process stays small.
// Thread-safe; runs may overlap.
class HeapReuse final {
public:
    HeapReuse();
    ~HeapReuse();
    Q_DISABLE_COPY_MOVE(HeapReuse)
};

} // namespace ostrel::foundation
