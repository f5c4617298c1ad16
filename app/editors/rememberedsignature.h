#pragma once

#include "desktop/secretstore.h"

#include <QImage>
#include <QObject>

#include <functional>
#include <optional>

namespace ostrel::editors {

// The last signature the user chose to remember, kept in the desktop's
// keyring as the same Base64 PNG text the sign action receives: one item,
// filed under the application's id followed by ".signature", its service
// that same name and its account "default". Nothing of it is written
// anywhere else, logged or reported. Main thread only; the keyring answers
// later, through the store.
class RememberedSignature final : public QObject {
    Q_OBJECT
public:
    // `store` outlives this object.
    explicit RememberedSignature(desktop::SecretStore &store, QObject *parent = nullptr);

    static desktop::SecretKey key();

    struct Loaded {
        std::optional<QImage> signature;
        // False when there is no keyring to remember in (no Secret Service,
        // or it did not answer in time).
        bool keyringAvailable = false;
    };
    // Asks the keyring; `done` runs once on the main thread, unless
    // `context` goes first. A missing or unusable item loads as nothing.
    void load(QObject *context, std::function<void(Loaded)> done);

    // With a picture: replaces the remembered one in place (never deleting
    // it first, so a failed write keeps the old signature). Without: deletes
    // it. Failures are silent.
    void store(const std::optional<QImage> &signature);

    // The picture in a keyring item's data: UTF-8 Base64 text read by the
    // sign action's rules. Wipes `secret` in every case.
    static std::optional<QImage> decode(QByteArray &secret);

private:
    desktop::SecretStore &m_store;
};

} // namespace ostrel::editors
