#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace ostrel::desktop {

// Why a service did not take the items.
struct ShareFailure {
    enum class Kind {
        noReceiver,      // nothing to hand them to: no reachable phone, no mail program
        unreadable,      // an item is not a file that can be read (`detail`: its name)
        serviceGone,     // the service stopped before it answered
        noAnswer,        // it did not answer in time; nothing is known to have gone
        receiverRefused, // the receiver does not take files (a phone's sharing switched off)
        failed,          // the service answered with an error of its own (see `detail`)
    };
    Kind kind = Kind::failed;
    // The service's own words, when it gave any (not localised).
    QString detail {};
};

// Why `items` cannot be handed over as files: none at all, or one that is not
// a readable local file (named in the failure). Nothing when all can.
std::optional<ShareFailure> unreadableItem(const QList<QUrl> &items);

// One way of handing files to someone else: a mail composer, a paired phone.
class SharingService {
public:
    // Nothing on success, else why not.
    using Done = std::function<void(const std::optional<ShareFailure> &failure)>;

    virtual ~SharingService() = default;

    // Whether the service can be offered now: it is there and has somewhere
    // to send to. Any thread: the wheel asks while it sorts out which petals
    // a drag gets.
    virtual bool isAvailable() const = 0;
    // Hands the items over; `done` hears exactly once, on the main thread
    // (perhaps before this returns), whether the service took them. Main
    // thread.
    virtual void perform(const QList<QUrl> &items, Done done) = 0;

protected:
    SharingService() = default;
    SharingService(const SharingService &) = default;
    SharingService &operator=(const SharingService &) = default;
};

} // namespace ostrel::desktop
