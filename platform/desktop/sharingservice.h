#pragma once

#include <QList>
#include <QUrl>

namespace ostrel::desktop {

// One way of handing files to someone else: a mail composer, a paired phone.
class SharingService {
public:
    virtual ~SharingService() = default;

    // Whether the service is there at all. Any thread: the wheel asks while
    // it sorts out which petals a drag gets.
    virtual bool isAvailable() const = 0;
    // Whether it can take these items now. Main thread.
    virtual bool canPerform(const QList<QUrl> &items) const = 0;
    // Hands the items over without waiting for the outcome; true when the
    // hand-over started. Main thread.
    virtual bool perform(const QList<QUrl> &items) = 0;

protected:
    SharingService() = default;
    SharingService(const SharingService &) = default;
    SharingService &operator=(const SharingService &) = default;
};

} // namespace ostrel::desktop
