#pragma once

#include "secretstore.h"

#include <chrono>
#include <memory>

namespace ostrel::desktop {

// The keyring through libsecret and the desktop's Secret Service (GNOME
// Keyring, KWallet). libsecret's asynchronous calls run on a thread of the
// store's own, which turns a GLib main loop; the GUI thread never waits on
// the bus. Each call carries a cancellable that its time-out, or the end of
// the store, cancels; a keyring that asks the user to unlock it keeps its
// prompt only that long. Secrets are filed as text in the default collection
// under the key's schema and its "service" and "account" attributes.
//
// Made and destroyed on the main thread; closing or destroying it cancels
// the lookups still running, gives a write still going a few seconds to
// finish (a signature chosen just before quitting is kept), and waits for the
// thread to end, answering nothing more.
class LibsecretStore final : public SecretStore {
public:
    struct TimeOuts {
        // A lookup is waited for before an editor opens.
        std::chrono::milliseconds lookup { 10000 };
        // A write may meet a prompt to make or unlock the keyring.
        std::chrono::milliseconds write { 60000 };
    };

    LibsecretStore();
    explicit LibsecretStore(TimeOuts timeOuts);
    ~LibsecretStore() override;
    Q_DISABLE_COPY_MOVE(LibsecretStore)

    void lookup(const SecretKey &key, QObject *context, LookupDone done) override;
    void store(const SecretKey &key, const QByteArray &secret, QObject *context, WriteDone done) override;
    void clear(const SecretKey &key, QObject *context, WriteDone done) override;

    // The end, before the process ends (destruction does the same): calls
    // made afterwards are dropped unanswered. Main thread; idempotent.
    void close();

private:
    struct Private;
    struct Request;
    enum class Call { lookup, store, clear };
    std::unique_ptr<Request> requestFor(Call call, const SecretKey &key, QObject *context) const;
    void start(std::unique_ptr<Request> request);

    std::unique_ptr<Private> d;
};

} // namespace ostrel::desktop
