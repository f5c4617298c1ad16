#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace ostrel::launch {

// Turns SIGTERM and SIGINT (the desktop session ending, Ctrl+C in a
// terminal) into a signal on the main thread, so that they end the
// application the way Quit does: through the event loop and the same
// termination step. The handler only writes one byte into a pipe; the rest
// runs in the event loop. One at a time; the previous handlers come back
// when it is destroyed. Main thread only.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;
    Q_DISABLE_COPY_MOVE(TerminationSignals)

    // False when the handlers could not be installed.
    bool isInstalled() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void terminationRequested(int signal);

private:
    void drain();

    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace ostrel::launch
