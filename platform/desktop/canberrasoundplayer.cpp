#include "canberrasoundplayer.h"

#include "foundation/posixformat.h"

#include <canberra.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace ostrel::desktop {
namespace {

struct ProplistDeleter {
    void operator()(ca_proplist *list) const { ca_proplist_destroy(list); }
};

// Holds the contexts of players already gone until the process ends.
void keepToTheEnd(ca_context *context)
{
    static std::mutex lock;
    static auto *kept = new std::vector<ca_context *>; // never destroyed
    const std::lock_guard guard(lock);
    kept->push_back(context);
}

} // namespace

void CanberraSoundPlayer::ContextDeleter::operator()(ca_context *context) const
{
    ca_context_destroy(context);
}

CanberraSoundPlayer::CanberraSoundPlayer() = default;

CanberraSoundPlayer::~CanberraSoundPlayer()
{
    // canberra's output drivers play on threads of their own that can outlive
    // a cancel; destroying the context unloads the driver beneath such a
    // thread and crashes the process later. Sounds are stopped, and the
    // context is kept to the end of the process (one per player, and the
    // application keeps one player for its whole life).
    if (ca_context *ctx = m_context.release()) {
        for (const Sound &sound : std::as_const(m_cache)) {
            ca_context_cancel(ctx, sound.playId);
        }
        keepToTheEnd(ctx);
    }
}

std::optional<QString> CanberraSoundPlayer::eventFor(const QString &name)
{
    if (name == u"Pop") {
        return QStringLiteral("audio-volume-change");
    }
    if (name == u"Glass") {
        return QStringLiteral("complete");
    }
    if (name == u"Basso") {
        return QStringLiteral("dialog-error");
    }
    return std::nullopt;
}

QString CanberraSoundPlayer::decibels(float volume)
{
    const double linear = std::clamp(static_cast<double>(volume), 0.0, 1.0);
    const double db = linear <= 0.0001 ? -80.0 : 20.0 * std::log10(linear);
    return foundation::formatFixed(db, 2);
}

ca_context *CanberraSoundPlayer::context()
{
    if (m_context || m_contextFailed) {
        return m_context.get();
    }
    ca_context *created = nullptr;
    if (ca_context_create(&created) != CA_SUCCESS || !created) {
        m_contextFailed = true;
        return nullptr;
    }
    m_context.reset(created);
    ca_context_change_props(created,
                            CA_PROP_APPLICATION_NAME,
                            "OstrelTools",
                            CA_PROP_APPLICATION_ID,
                            "ostreltools",
                            CA_PROP_CANBERRA_XDG_THEME_NAME,
                            "freedesktop",
                            nullptr);
    // Opening fails without any audio service; plays then fail quietly too.
    ca_context_open(created);
    return created;
}

void CanberraSoundPlayer::play(const QString &name, float volume)
{
    auto found = m_cache.find(name);
    if (found == m_cache.end()) {
        const std::optional<QString> event = eventFor(name);
        if (!event) {
            return;
        }
        found = m_cache.insert(name, Sound { *event, m_nextId++ });
    }
    ca_context *ctx = context();
    if (!ctx) {
        m_lastResult = CA_ERROR_NOTAVAILABLE;
        return;
    }
    ca_context_cancel(ctx, found->playId);

    ca_proplist *raw = nullptr;
    if (ca_proplist_create(&raw) != CA_SUCCESS) {
        m_lastResult = CA_ERROR_OOM;
        return;
    }
    const std::unique_ptr<ca_proplist, ProplistDeleter> props(raw);
    ca_proplist_sets(raw, CA_PROP_EVENT_ID, found->event.toUtf8().constData());
    ca_proplist_sets(raw, CA_PROP_CANBERRA_VOLUME, decibels(volume).toUtf8().constData());
    ca_proplist_sets(raw, CA_PROP_CANBERRA_CACHE_CONTROL, "permanent");
    m_lastResult = ca_context_play_full(ctx, found->playId, raw, nullptr, nullptr);
}

} // namespace ostrel::desktop
