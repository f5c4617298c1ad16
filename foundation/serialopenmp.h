#pragma once

#include <QtGlobal>

namespace ostrel::foundation {

// While one is alive on a thread, the OpenMP parallel regions that thread
// enters run on it as plain calls: no team is formed, started or ended. For
// libraries that open a region at every step of a tight loop (Tesseract does,
// at each time step of its networks) on threads that already share the cores
// among themselves: a region of one thread still costs the runtime a team and
// a system call to end it, tens of thousands of times a page. Other threads,
// this one once it has ended, and a thread inside a team of the runtime's get
// the runtime unchanged. Nests on one thread; not to be handed between
// threads.
class SerialOpenMP final {
public:
    SerialOpenMP();
    ~SerialOpenMP();
    Q_DISABLE_COPY_MOVE(SerialOpenMP)

    // Whether this thread's regions run as plain calls now.
    static bool active();
};

} // namespace ostrel::foundation
