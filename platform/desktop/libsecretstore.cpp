/*
 * Runs libsecret's asynchronous calls on a thread with its own GLib main loop, so that lookups and
 * writes do not block the caller. A public call fills a request, which is moved to the keyring
 * thread, kept in the pending map while libsecret works, and taken out when the result is in; the
 * answer is then posted back to the receiver's thread. The map and the closing flag belong to the
 * keyring thread and so need no lock. Closing stops the loop and joins the thread, which has to
 * happen before the loop and context are released.
 */
#include "libsecretstore.h"

#include "foundation/handover.h"
#include "foundation/wipe.h"

#include <QObject>
#include <QPointer>

#include <libsecret/secret.h>

#include <map>
#include <thread>

namespace ostrel::desktop {

namespace {

// At the end of the store, how long a write still going may take to finish
// (a signature chosen just before quitting is kept), and then how long the
// calls cancelled at the end may take to come back.
constexpr guint kWriteGraceMs = 3000;
// Starts only after the write grace has run out, so closing waits about 3000 + 1000 = 4000 ms for
// calls that do not come back.
constexpr guint kShutdownGraceMs = 1000;

} // namespace

// One call, from the main thread to the keyring thread and back. Fields
// marked "main" are touched on the main thread only, the rest on the keyring
// thread only once the request has been handed over.
struct LibsecretStore::Request {
    Call kind = Call::lookup;
    QByteArray schemaName;
    QByteArray service;
    QByteArray account;
    QByteArray label;
    QByteArray secret;
    guint timeOutMs = 0;

    // main
    bool wantsAnswer = false;
    QPointer<QObject> context;
    LookupDone lookupDone;
    WriteDone writeDone;

    Private *owner = nullptr;
    SecretSchema *schema = nullptr;
    GCancellable *cancellable = nullptr;
    GSource *timer = nullptr;

    Lookup lookupResult;
    bool writeResult = false;

    // Also covers requests that never finished, such as those dropped at closing. Timer,
    // cancellable and schema may each be null, because a request that arrives during closing is
    // ended before they are made.
    ~Request()
    {
        foundation::wipe(secret);
        foundation::wipe(lookupResult.secret);
        if (timer) {
            g_source_destroy(timer);
            g_source_unref(timer);
        }
        if (cancellable) {
            g_object_unref(cancellable);
        }
        if (schema) {
            secret_schema_unref(schema);
        }
    }
};

// The thread and GLib's callbacks hold plain pointers to this object, so it has to outlive the
// running loop.
struct LibsecretStore::Private {
    TimeOuts timeOuts;
    GMainContext *context = nullptr;
    GMainLoop *loop = nullptr;
    std::thread thread;
    // Lives on the main thread; answers are posted to it.
    QObject receiver;

    // Keyring thread only.
    std::map<Request *, std::unique_ptr<Request>> pending;
    bool closing = false;

    // Runs `call` on the keyring thread.
    template <typename F>
    void invoke(F call)
    {
        // GLib passes only a pointer, so the callable is put on the heap under its own type.
        // std::function would not do, since the callable that carries a request owns a unique_ptr
        // and cannot be copied.
        auto *boxed = new F(std::move(call));
        // GLib's queue locks where the thread sanitizer cannot see.
        foundation::markGiven(boxed);
        g_main_context_invoke_full(
            context,
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                foundation::markTaken(data);
                (*static_cast<F *>(data))();
                return G_SOURCE_REMOVE;
            },
            boxed,
            [](gpointer data) {
                foundation::markTaken(data);
                // GLib runs this when it lets go of the source, whether or not the call ran, so a
                // call still queued when the context goes is freed too.
                delete static_cast<F *>(data);
            });
    }

    void begin(std::unique_ptr<Request> owned);
    void finish(Request *request);
    void cancelPending(bool writesToo);
    void shutDown();
};

void LibsecretStore::Private::begin(std::unique_ptr<Request> owned)
{
    Request *request = owned.get();
    request->owner = this;
    // The map owns the request while libsecret and the timer hold its bare address; it must stay
    // here until the call has come back or the loop has ended.
    pending.emplace(request, std::move(owned));
    // During closing no new keyring call is begun. The request is taken straight out again, and no
    // answer is posted for it.
    if (closing) {
        finish(request);
        return;
    }
    // With SECRET_SCHEMA_NONE the schema name takes part in matching, so the same service and
    // account under another schema are a different entry.
    request->schema = secret_schema_new(request->schemaName.constData(),
                                        SECRET_SCHEMA_NONE,
                                        "service",
                                        SECRET_SCHEMA_ATTRIBUTE_STRING,
                                        "account",
                                        SECRET_SCHEMA_ATTRIBUTE_STRING,
                                        nullptr);
    request->cancellable = g_cancellable_new();
    request->timer = g_timeout_source_new(request->timeOutMs);
    g_source_set_callback(
        request->timer,
        [](gpointer data) -> gboolean {
            // Cancelling does not end the request here. libsecret still calls back, with an error,
            // and the usual path then reports a lookup as unavailable or a write as failed.
            g_cancellable_cancel(static_cast<Request *>(data)->cancellable);
            return G_SOURCE_REMOVE;
        },
        request,
        nullptr);
    g_source_attach(request->timer, context);

    const GAsyncReadyCallback done = [](GObject *, GAsyncResult *result, gpointer data) {
        auto *request = static_cast<Request *>(data);
        GError *error = nullptr;
        switch (request->kind) {
        case Call::lookup: {
            SecretValue *value = secret_password_lookup_binary_finish(result, &error);
            // The error is looked at first, because a null value alone means only that no such
            // secret exists.
            if (error) {
                request->lookupResult.status = Status::unavailable;
            } else if (!value) {
                request->lookupResult.status = Status::missing;
            } else {
                gsize length = 0;
                const gchar *bytes = secret_value_get(value, &length);
                request->lookupResult.status = Status::found;
                request->lookupResult.secret = QByteArray(bytes, static_cast<qsizetype>(length));
            }
            if (value) {
                secret_value_unref(value);
            }
            break;
        }
        case Call::store:
            request->writeResult = secret_password_store_finish(result, &error) && !error;
            break;
        case Call::clear:
            // False without an error: there was nothing to delete.
            secret_password_clear_finish(result, &error);
            request->writeResult = !error;
            break;
        }
        g_clear_error(&error);
        request->owner->finish(request);
    };

    const char *service = request->service.constData();
    const char *account = request->account.constData();
    switch (request->kind) {
    case Call::lookup:
        secret_password_lookup(
            request->schema, request->cancellable, done, request, "service", service, "account", account, nullptr);
        break;
    case Call::store: {
        // The length is given explicitly, so a secret with zero bytes in it is stored whole.
        // libsecret copies the bytes, which allows our own copy to be wiped at once.
        SecretValue *value = secret_value_new(request->secret.constData(), request->secret.size(), "text/plain");
        foundation::wipe(request->secret);
        secret_password_store_binary(request->schema,
                                     SECRET_COLLECTION_DEFAULT,
                                     request->label.constData(),
                                     value,
                                     request->cancellable,
                                     done,
                                     request,
                                     "service",
                                     service,
                                     "account",
                                     account,
                                     nullptr);
        // The store call holds its own reference for as long as it needs the value.
        secret_value_unref(value);
        break;
    }
    case Call::clear:
        secret_password_clear(
            request->schema, request->cancellable, done, request, "service", service, "account", account, nullptr);
        break;
    }
}

void LibsecretStore::Private::finish(Request *request)
{
    auto found = pending.find(request);
    if (found == pending.end()) {
        return;
    }
    // Ownership leaves the map before the entry is erased; the posted answer then shares it and
    // keeps the request alive until it has run or been dropped.
    std::shared_ptr<Request> answered(std::move(found->second));
    pending.erase(found);
    // Stopped on this thread, before the request can pass to another, because the timer's callback
    // uses the request's bare address. Destroying a timer that has already fired does no harm, and
    // the null keeps the destructor from releasing it twice.
    if (answered->timer) {
        g_source_destroy(answered->timer);
        g_source_unref(answered->timer);
        answered->timer = nullptr;
    }
    if (!closing && answered->wantsAnswer) {
        // Dropped with the receiver when the store ends first.
        foundation::postTo(
            &receiver,
            [answered] {
                if (!answered->context) {
                    return;
                }
                if (answered->kind == Call::lookup) {
                    if (answered->lookupDone) {
                        // The result is moved out, so the request keeps no reference to the secret
                        // after delivery.
                        answered->lookupDone(std::exchange(answered->lookupResult, {}));
                    }
                } else if (answered->writeDone) {
                    answered->writeDone(answered->writeResult);
                }
            });
    }
    // The last call to come back ends the loop early: a single write that finishes after 200 ms
    // does not wait out the 3000 ms grace.
    if (closing && pending.empty()) {
        g_main_loop_quit(loop);
    }
}

void LibsecretStore::Private::cancelPending(bool writesToo)
{
    // Entries stay in the map here; each is removed when its cancelled call comes back through
    // `finish`.
    for (auto &[request, owned] : pending) {
        if (writesToo || request->kind == Call::lookup) {
            g_cancellable_cancel(request->cancellable);
        }
    }
}

void LibsecretStore::Private::shutDown()
{
    if (closing) {
        return;
    }
    // Set before anything is cancelled, so that the calls coming back post no answers and the last
    // of them can end the loop.
    closing = true;
    if (pending.empty()) {
        g_main_loop_quit(loop);
        return;
    }
    // Nobody waits for a lookup any more; a write is what the user asked to
    // keep, so it may finish first.
    cancelPending(false);
    GSource *writes = g_timeout_source_new(kWriteGraceMs);
    g_source_set_callback(
        writes,
        [](gpointer data) -> gboolean {
            auto *self = static_cast<Private *>(data);
            // The write grace is over: what is still pending is cancelled as well, and a last
            // timer limits the wait for it.
            self->cancelPending(true);
            // A call that never comes back does not hold the application up.
            GSource *grace = g_timeout_source_new(kShutdownGraceMs);
            g_source_set_callback(
                grace,
                [](gpointer loop) -> gboolean {
                    g_main_loop_quit(static_cast<GMainLoop *>(loop));
                    return G_SOURCE_REMOVE;
                },
                self->loop,
                nullptr);
            g_source_attach(grace, self->context);
            g_source_unref(grace);
            return G_SOURCE_REMOVE;
        },
        this,
        nullptr);
    g_source_attach(writes, context);
    g_source_unref(writes);
}

LibsecretStore::LibsecretStore()
    : LibsecretStore(TimeOuts {})
{
}

LibsecretStore::LibsecretStore(TimeOuts timeOuts)
    : d(std::make_unique<Private>())
{
    d->timeOuts = timeOuts;
    d->context = g_main_context_new();
    d->loop = g_main_loop_new(d->context, FALSE);
    d->thread = std::thread([context = d->context, loop = d->loop] {
        // libsecret delivers its results to the default context of the thread that made the call.
        // Without this they would go to the global context, and this loop would not see them.
        g_main_context_push_thread_default(context);
        g_main_loop_run(loop);
        g_main_context_pop_thread_default(context);
    });
}

LibsecretStore::~LibsecretStore()
{
    close();
    g_main_loop_unref(d->loop);
    g_main_context_unref(d->context);
}

void LibsecretStore::close()
{
    // The thread is joined only once, so the destructor may call this again after an explicit
    // close.
    if (!d->thread.joinable()) {
        return;
    }
    // Queued behind the requests already handed over at the same priority, so a write started just
    // before closing is begun first and gets its grace time.
    d->invoke([d = d.get()] { d->shutDown(); });
    d->thread.join();
    // Whatever did not come back within the grace time is dropped.
    d->pending.clear();
}

void LibsecretStore::start(std::unique_ptr<Request> request)
{
    d->invoke([d = d.get(), request = std::move(request)]() mutable { d->begin(std::move(request)); });
}

std::unique_ptr<LibsecretStore::Request> LibsecretStore::requestFor(Call kind,
                                                                    const SecretKey &key,
                                                                    QObject *context) const
{
    auto request = std::make_unique<Request>();
    request->kind = kind;
    // Writes have a limit of their own, separate from that of lookups.
    const std::chrono::milliseconds timeOut = kind == Call::lookup ? d->timeOuts.lookup : d->timeOuts.write;
    request->timeOutMs = static_cast<guint>(timeOut.count());
    request->schemaName = key.schema.toUtf8();
    request->service = key.service.toUtf8();
    request->account = key.account.toUtf8();
    request->label = key.label.toUtf8();
    // Kept apart from the guarded pointer, which is null both when no context was given and when
    // the context has since been destroyed.
    request->wantsAnswer = context != nullptr;
    request->context = context;
    return request;
}

void LibsecretStore::lookup(const SecretKey &key, QObject *context, LookupDone done)
{
    auto request = requestFor(Call::lookup, key, context);
    request->lookupDone = std::move(done);
    start(std::move(request));
}

void LibsecretStore::store(const SecretKey &key, const QByteArray &secret, QObject *context, WriteDone done)
{
    auto request = requestFor(Call::store, key, context);
    // A copy of our own, wiped once libsecret has taken it.
    request->secret = QByteArray(secret.constData(), secret.size());
    request->writeDone = std::move(done);
    start(std::move(request));
}

void LibsecretStore::clear(const SecretKey &key, QObject *context, WriteDone done)
{
    auto request = requestFor(Call::clear, key, context);
    request->writeDone = std::move(done);
    start(std::move(request));
}

} // namespace ostrel::desktop
