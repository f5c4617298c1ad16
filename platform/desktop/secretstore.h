#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QObject;

namespace ostrel::desktop {

// Names one secret in the desktop's keyring: the schema it is filed under,
// its two attributes, and the label keyring managers show.
struct SecretKey {
    QString schema;
    QString service;
    QString account;
    QString label;
};

// The user's keyring, one secret at a time. Main thread only. Every call
// returns at once and answers later, on the main thread, exactly once, unless
// `context` is destroyed first (a null context asks for no answer). A call
// that cannot reach a keyring, or gets no answer within its time-out, answers
// `unavailable` or false; nothing is ever written anywhere else.
class SecretStore {
public:
    enum class Status { found, missing, unavailable };
    struct Lookup {
        Status status = Status::unavailable;
        // The secret when found. The receiver wipes it once it has used it.
        QByteArray secret;
    };
    using LookupDone = std::function<void(Lookup)>;
    // True when the keyring did what was asked (a clear that found nothing
    // included).
    using WriteDone = std::function<void(bool)>;

    virtual ~SecretStore() = default;

    virtual void lookup(const SecretKey &key, QObject *context, LookupDone done) = 0;
    // Replaces the secret of `key` in place, or adds it in the default
    // collection. `secret` is copied; the caller wipes its own copy.
    virtual void store(const SecretKey &key, const QByteArray &secret, QObject *context, WriteDone done) = 0;
    virtual void clear(const SecretKey &key, QObject *context, WriteDone done) = 0;

protected:
    SecretStore() = default;
    SecretStore(const SecretStore &) = default;
    SecretStore &operator=(const SecretStore &) = default;
};

} // namespace ostrel::desktop
