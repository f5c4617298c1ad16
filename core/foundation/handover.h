#pragma once

#include <QtGlobal>

#include <functional>

class QObject;
class QRunnable;
class QThreadPool;

namespace ostrel::foundation {

// Work handed from one thread to another through Qt: onto a thread pool, or
// into a thread's event loop. Qt's pools and event queues lock with futexes
// that the thread sanitizer cannot see (Qt is not built with it), so it would
// take everything handed over for a race. These hand-overs are marked for it
// where they are given and where they are taken; in other builds they are
// Qt's own calls. Any thread.

// Calls `call` in `receiver`'s thread, from its event loop, unless
// `receiver` is destroyed first (then `call` is destroyed unused, on the
// thread that destroys `receiver`).
void postTo(QObject *receiver, std::function<void()> call);

// Starts `job` on `pool`.
void startOn(QThreadPool &pool, std::function<void()> job);

// The same in two steps, for a caller that keeps the runnable (to take it
// back with QThreadPool::tryTake before it starts, or to own it): a runnable
// that runs `job` (deleted by the pool unless told otherwise), then its start.
QRunnable *handedOverRunnable(std::function<void()> job);
void startOn(QThreadPool &pool, QRunnable *runnable);

} // namespace ostrel::foundation
