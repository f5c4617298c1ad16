#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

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

// Calls `call` in `receiver`'s thread and waits for it to return (at once
// when that is the calling thread). False when it could not be called.
bool callOn(QObject *receiver, const std::function<void()> &call);

// State that a library's own threads pass between them (libvips' workers
// calling back into ours), under locks the sanitizer cannot see either: the
// thread that wrote it marks it given, the thread that reads it next marks it
// taken first.
void markGiven(const void *state);
void markTaken(const void *state);

// `work` run on `pool`, its answer settled on the main thread: what waits
// for the future there (a continuation, a watcher) is called there, and
// nothing of the future is touched on two threads at once. Main thread.
template <typename T>
QFuture<T> runSettledOnMain(QThreadPool &pool, std::function<T()> work)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    startOn(pool, [promise = std::move(promise), work = std::move(work)]() mutable {
        std::optional<T> answer;
        std::exception_ptr failure;
        try {
            answer.emplace(work());
        } catch (...) {
            failure = std::current_exception();
        }
        postTo(QCoreApplication::instance(),
               [promise = std::move(promise), answer = std::move(answer), failure = std::move(failure)]() mutable {
                   if (failure) {
                       promise->setException(failure);
                   } else {
                       promise->addResult(std::move(*answer));
                   }
                   promise->finish();
               });
    });
    return future;
}

} // namespace ostrel::foundation
