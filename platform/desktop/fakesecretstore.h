/*
 * Keeps secrets in a hash and counts the calls, so that code using a secret store can be tested
 * without a keyring. Each operation changes or reads the hash at once, inside the call, and only
 * the answer travels through the event loop by way of the private helper. A test can therefore
 * inspect the hash right after a call, but has to let events run before it sees a callback.
 */
#pragma once

#include "secretstore.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace ostrel::desktop {

// A keyring in memory, keyed by schema, service and account. Answers come on
// the next turn of the event loop, like a real keyring's. `available` off
// answers every call as a desktop without a keyring would.
class FakeSecretStore final : public SecretStore {
public:
    void lookup(const SecretKey &key, QObject *context, LookupDone done) override
    {
        ++lookups;
        Lookup result;
        if (available) {
            const auto found = secrets.constFind(name(key));
            result = found == secrets.constEnd() ? Lookup { Status::missing, {} } : Lookup { Status::found, *found };
        }
        // The result is captured by value: changes made to the hash before the answer arrives do
        // not alter it.
        answer(context, [done = std::move(done), result] {
            if (done) {
                done(result);
            }
        });
    }
    void store(const SecretKey &key, const QByteArray &secret, QObject *context, WriteDone done) override
    {
        ++stores;
        if (available) {
            secrets.insert(name(key), secret);
            labels.insert(name(key), key.label);
        }
        // The outcome is fixed at the time of the call, so switching availability afterwards does
        // not change an answer on its way.
        answer(context, [done = std::move(done), ok = available] {
            if (done) {
                done(ok);
            }
        });
    }
    void clear(const SecretKey &key, QObject *context, WriteDone done) override
    {
        ++clears;
        if (available) {
            secrets.remove(name(key));
        }
        answer(context, [done = std::move(done), ok = available] {
            if (done) {
                done(ok);
            }
        });
    }

    static QString name(const SecretKey &key) { return key.schema + u'/' + key.service + u'/' + key.account; }

    bool available = true;
    QHash<QString, QByteArray> secrets;
    QHash<QString, QString> labels;
    int lookups = 0;
    int stores = 0;
    int clears = 0;

private:
    // Without a context the operation still takes effect but nothing is reported; if the context
    // dies first, Qt drops the queued call.
    template <typename F>
    static void answer(QObject *context, F call)
    {
        if (!context) {
            return;
        }
        QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
    }
};

} // namespace ostrel::desktop
