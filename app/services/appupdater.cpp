/*
 * Decides when the update feed is asked and what the user hears about the answer. `start`
 * schedules the first automatic check and `checkForUpdates` can run one earlier; both go through
 * `check`, which builds the address, hands it to the feed and turns the answer into at most one
 * notice followed by `checkFinished`. `m_hasController` marks that `start` ran, `m_started` that
 * the daily timer is armed, and `m_checking` that a fetch is out. The stored defaults carry the
 * last run version and the monthly installation id from one launch to the next.
 */
#include "appupdater.h"

#include "localisation/l10n.h"
#include "shell/userdefaults.h"
#include "telemetry/telemetry.h"

#include "updatefeed.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>

namespace ostrel::services {
namespace {

// Reads a setting as text only if it was stored as text or bytes. A number or list under the key
// counts as missing, so callers never act on a converted value.
std::optional<QString> storedText(const shell::UserDefaults &defaults, const QString &key)
{
    if (!defaults.contains(key)) {
        return std::nullopt;
    }
    const QVariant value = defaults.value(key);
    const int type = value.metaType().id();
    if (type != QMetaType::QString && type != QMetaType::QByteArray) {
        return std::nullopt;
    }
    return value.toString();
}

// Pieces that are not whole numbers are dropped, not read as 0, so later ones move up: "1.x.3"
// gives 1, 3 and "1.2-beta" gives just 1.
QList<qint64> versionNumbers(const QString &version)
{
    static const QRegularExpression wholeNumber(QStringLiteral(R"(\A[+-]?[0-9]+\z)"));
    QList<qint64> numbers;
    for (const QString &piece : version.split(u'.', Qt::SkipEmptyParts)) {
        if (!wholeNumber.match(piece).hasMatch()) {
            continue;
        }
        // The pattern checks only the form; a run of digits too long for 64 bits fails here and is
        // dropped too.
        bool ok = false;
        const qint64 number = piece.toLongLong(&ok);
        if (ok) {
            numbers.append(number);
        }
    }
    return numbers;
}

// Called only when no list of items came out, so a body that is present means that parsing it
// failed.
AppUpdater::CheckFailure failureOf(const FeedFetch &fetched, const QString &host)
{
    using Reason = AppUpdater::CheckFailure::Reason;
    if (fetched.body) {
        return { Reason::notAFeed, host, {} };
    }
    switch (fetched.problem) {
    case FeedFetch::Problem::offline:
        return { Reason::offline, host, fetched.error };
    case FeedFetch::Problem::badAnswer:
        return { Reason::badAnswer, host, fetched.error };
    case FeedFetch::Problem::unreachable:
        break;
    }
    return { Reason::unreachable, host, fetched.error };
}

} // namespace

AppUpdater::AppUpdater(shell::UserDefaults &defaults, Config config, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_config(std::move(config))
{
    // Empty members of the configuration get working defaults here, so the other methods call them
    // without a check.
    if (!m_config.language) {
        m_config.language = [] { return localisation::L10n::uiLanguageCode(); };
    }
    if (!m_config.now) {
        m_config.now = [] { return QDateTime::currentDateTimeUtc(); };
    }
    if (!m_config.scheduler) {
        m_config.scheduler = &run::DelayScheduler::mainLoop();
    }
}

void AppUpdater::start()
{
    if (m_hasController) {
        return;
    }
    versionNotice();
    m_hasController = true;
    // The scheduler outlives this object, so the delayed call holds a guarded pointer and does
    // nothing once the updater is gone.
    m_config.scheduler->schedule(startDelay, [self = QPointer<AppUpdater>(this)] {
        // The user may have asked for a check first; then it already runs.
        if (self && !self->m_started) {
            self->startUpdater();
            self->check(false);
        }
    });
}

void AppUpdater::checkForUpdates()
{
    if (!m_hasController) {
        return;
    }
    if (!m_started) {
        startUpdater();
    }
    check(true);
}

void AppUpdater::startUpdater()
{
    // Set before anything else so that the delayed call from `start` sees it and does not start a
    // second time.
    m_started = true;
    scheduleNextCheck();
}

void AppUpdater::scheduleNextCheck()
{
    // Each scheduled call runs once and arms the next one itself. Cancelling first keeps a single
    // chain of daily checks.
    m_nextCheck.cancel();
    m_nextCheck = m_config.scheduler->schedule(checkInterval, [self = QPointer<AppUpdater>(this)] {
        if (self) {
            self->check(false);
            self->scheduleNextCheck();
        }
    });
}

void AppUpdater::versionNotice()
{
    const QString current = m_config.version;
    const std::optional<QString> previous = storedText(m_defaults, lastRunVersionKey);
    // A first launch has no stored version and shows no notice. Going from 1.9 to 1.10 does; going
    // back to 1.9 does not.
    if (previous && compareVersions(current, *previous) == std::strong_ordering::greater && m_config.notices.updated) {
        m_config.scheduler->schedule(noticeDelay, [self = QPointer<AppUpdater>(this), current] {
            if (self) {
                self->m_config.notices.updated(current);
            }
        });
    }
    // Stored on every launch, also after a downgrade, so a notice shows once per upgrade.
    m_defaults.setValue(lastRunVersionKey, current);
}

void AppUpdater::check(bool userInitiated)
{
    const Notices &notices = m_config.notices;
    if (m_checking) {
        // One check at a time; the one that is out answers.
        return;
    }
    const std::optional<QString> address = feedAddress();
    // A missing feed is reported as `off` even if the address is bad as well; `noFeed` means that
    // only the address failed.
    if (!address || !m_config.feed) {
        if (userInitiated && notices.failed) {
            notices.failed({ m_config.feed ? CheckFailure::Reason::noFeed : CheckFailure::Reason::off });
        }
        Q_EMIT checkFinished();
        return;
    }
    m_checking = true;
    const QUrl url(*address);
    // With `this` as context the continuation runs on this object's thread, so `m_checking` needs
    // no lock.
    m_config.feed->fetch(url).then(this, [this, userInitiated, host = url.host()](const FeedFetch &fetched) {
        // Cleared before the notices and the signal, so that code called from them can begin
        // another check.
        m_checking = false;
        const Notices &notices = m_config.notices;
        const std::optional<QList<AppcastItem>> items
            = fetched.body ? Appcast::parse(*fetched.body) : std::optional<QList<AppcastItem>>();
        // Automatic checks stay silent on failure and when nothing is newer; only a newer release
        // is announced without being asked for.
        if (!items) {
            if (userInitiated && notices.failed) {
                notices.failed(failureOf(fetched, host));
            }
        } else if (const std::optional<AppcastItem> release = Appcast::newestAfter(*items, m_config.version)) {
            if (notices.available) {
                notices.available(*release);
            }
        } else if (userInitiated && notices.upToDate) {
            notices.upToDate(m_config.version);
        }
        Q_EMIT checkFinished();
    });
}

QString AppUpdater::feedBase() const
{
    if (m_config.feedBaseOverride && !m_config.feedBaseOverride->isEmpty()) {
        return *m_config.feedBaseOverride;
    }
    return builtInFeedBase.toString();
}

std::optional<QString> AppUpdater::feedAddress()
{
    QUrl url(feedBase() + feedPath, QUrl::StrictMode);
    // A base without a scheme still parses as a valid relative URL, hence the separate test.
    // Failing here also means that no installation id is drawn for an unusable address.
    if (!url.isValid() || url.scheme().isEmpty()) {
        return std::nullopt;
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("v"), m_config.version);
    query.addQueryItem(QStringLiteral("b"), QString::number(rolloutBucket()));
    query.addQueryItem(QStringLiteral("lang"), telemetry::Telemetry::reportLanguage(m_config.language()));
    url.setQuery(query);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url.toString(QUrl::FullyEncoded);
}

// The bucket stays the same within a month, because it depends only on the stored id, and may
// change when a new id is drawn.
int AppUpdater::rolloutBucket()
{
    const QString month = telemetry::Telemetry::monthOf(telemetry::Telemetry::dayString(m_config.now()));
    QString id = storedText(m_defaults, installKey).value_or(QString());
    // A missing month compares unequal to any text, so it also leads to a new id.
    if (id.isEmpty() || storedText(m_defaults, installMonthKey) != month) {
        // The four 32-bit numbers overwrite all 16 bytes, so they need no initial value; as hex
        // they make 32 characters.
        QByteArray bytes(16, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 4);
        id = QString::fromLatin1(bytes.toHex());
        m_defaults.setValue(installKey, id);
        m_defaults.setValue(installMonthKey, month);
    }
    const QByteArray digest = QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256);
    // Plain `char` may be signed; without the cast a high byte would turn negative and so could
    // the bucket. Bytes 18 and 52 give 18 * 256 + 52 = 4660, which is bucket 60.
    const int first = static_cast<unsigned char>(digest.at(0));
    const int second = static_cast<unsigned char>(digest.at(1));
    return (first * 256 + second) % 100;
}

QString AppUpdater::describe(const CheckFailure &failure)
{
    using localisation::L10n;
    switch (failure.reason) {
    case CheckFailure::Reason::off:
        return L10n::text(u"update.failed.off");
    case CheckFailure::Reason::noFeed:
        return L10n::text(u"update.failed.noFeed");
    case CheckFailure::Reason::offline:
        return L10n::text(u"update.failed.offline");
    case CheckFailure::Reason::unreachable:
        return L10n::text(u"update.failed.unreachable", failure.host);
    case CheckFailure::Reason::badAnswer:
        return L10n::text(u"update.failed.badAnswer", failure.host, failure.detail);
    case CheckFailure::Reason::notAFeed:
        break;
    }
    return L10n::text(u"update.failed.notAFeed", failure.host);
}

// Compares piece by piece as numbers, the shorter list padded with zeros: 1.10 beats 1.9 because
// 10 > 9. A version without any numeric piece equals "0".
std::strong_ordering AppUpdater::compareVersions(const QString &a, const QString &b)
{
    const QList<qint64> left = versionNumbers(a);
    const QList<qint64> right = versionNumbers(b);
    const qsizetype length = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < length; ++i) {
        const qint64 x = i < left.size() ? left.at(i) : 0;
        const qint64 y = i < right.size() ? right.at(i) : 0;
        if (x != y) {
            return x <=> y;
        }
    }
    return std::strong_ordering::equal;
}

} // namespace ostrel::services
