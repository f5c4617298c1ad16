/*
 * Sends daily usage statistics and error or crash reports, all governed by one stored switch. The
 * counters and the queue of unsent reports live in the user defaults, so each change loads, alters
 * and saves them, and switching off deletes both. A report is first queued, then flushed: one
 * request at a time, with the undelivered ones written back at the end. Timer, wake-up and new
 * reports all lead into the same flush, which two flags keep from overlapping itself. The trail of
 * recent steps takes another path, through a single background thread into a file.
 */
#include "apptelemetry.h"

#include "netreportposter.h"
#include "reportposter.h"
#include "wakewatcher.h"

#include "actions/actionerror.h"
#include "foundation/atomicfile.h"
#include "localisation/l10n.h"
#include "net/httpsession.h"
#include "shell/appinfo.h"
#include "shell/userdefaults.h"
#include "telemetry/crashmonitor.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSysInfo>

#include <cxxabi.h>
#include <execinfo.h>

#include <memory>
#include <system_error>
#include <typeinfo>
#include <vector>

namespace ostrel::services {

using telemetry::CrashReport;
using telemetry::StatsReport;
using telemetry::StatsState;
using telemetry::Telemetry;

namespace {

// The stored switch: a boolean, as the settings file writes one ("true" or
// "false"); missing or anything else means on.
bool readSwitch(const shell::UserDefaults &defaults)
{
    if (!defaults.contains(AppTelemetry::enabledKey)) {
        return true;
    }
    const QVariant value = defaults.value(AppTelemetry::enabledKey);
    if (value.metaType().id() == QMetaType::Bool) {
        return value.toBool();
    }
    if (value.metaType().id() == QMetaType::QString || value.metaType().id() == QMetaType::QByteArray) {
        return value.toString() != u"false";
    }
    return true;
}

// All or nothing: one entry that is not a valid report makes the whole list unreadable, which
// callers can tell apart from an empty one.
std::optional<QList<CrashReport>> decodeReports(const QByteArray &data)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    QList<CrashReport> reports;
    for (const QJsonValue &value : document.array()) {
        std::optional<CrashReport> report = value.isObject() ? CrashReport::fromJson(value.toObject()) : std::nullopt;
        if (!report) {
            return std::nullopt;
        }
        reports.append(std::move(*report));
    }
    return reports;
}

QList<CrashReport> newest(QList<CrashReport> reports)
{
    // Reports are appended, so the oldest are at the front; with two over the limit, the first two
    // go.
    if (reports.size() > AppTelemetry::pendingLimit) {
        reports.remove(0, reports.size() - AppTelemetry::pendingLimit);
    }
    return reports;
}

QString caseName(actions::ActionError::Case errorCase)
{
    using Case = actions::ActionError::Case;
    switch (errorCase) {
    case Case::cannotRead:
        return QStringLiteral("cannotRead");
    case Case::cannotWrite:
        return QStringLiteral("cannotWrite");
    case Case::cannotWriteFolder:
        return QStringLiteral("cannotWriteFolder");
    case Case::locked:
        return QStringLiteral("locked");
    case Case::encoderUnavailable:
        return QStringLiteral("encoderUnavailable");
    case Case::failed:
        return QStringLiteral("failed");
    case Case::unsupportedInput:
        return QStringLiteral("unsupportedInput");
    case Case::nothingToDo:
        return QStringLiteral("nothingToDo");
    case Case::cancelled:
        return QStringLiteral("cancelled");
    }
    return {};
}

bool carriesText(actions::ActionError::Case errorCase)
{
    using Case = actions::ActionError::Case;
    return errorCase != Case::unsupportedInput && errorCase != Case::nothingToDo && errorCase != Case::cancelled;
}

QString typeName(const std::type_info &type)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> readable(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && readable ? readable.get() : type.name());
}

// The first lines of the calling thread's stack, as the C library prints them.
QStringList callStack(int count)
{
    std::vector<void *> frames(static_cast<size_t>(count));
    const int depth = backtrace(frames.data(), count);
    // The strings lie in the same malloc block as the array, so freeing the array frees them too.
    // When that allocation fails the pointer is null and the list stays empty.
    std::unique_ptr<char *, decltype(&std::free)> symbols(backtrace_symbols(frames.data(), depth), &std::free);
    QStringList lines;
    for (int i = 0; symbols && i < depth; ++i) {
        lines.append(QString::fromLocal8Bit(symbols.get()[i]));
    }
    return lines;
}

} // namespace

AppTelemetry::AppTelemetry(shell::UserDefaults &defaults, Config config, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_config(std::move(config))
    , m_enabled(readSwitch(defaults))
{
    // One thread keeps the step writes in order; with two, an older snapshot could land last.
    m_stepWriter.setMaxThreadCount(1);
    // Language, clock and scheduler get defaults here so that later code can call them unchecked.
    // The poster and the wake watcher may stay null and are tested where they are used.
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

AppTelemetry::AppTelemetry(shell::UserDefaults &defaults)
    : AppTelemetry(defaults, Config())
{
}

AppTelemetry::~AppTelemetry()
{
    m_timer.cancel();
    // Step jobs use this object's members, so they must have finished before those are destroyed.
    m_stepWriter.waitForDone();
}

AppTelemetry &AppTelemetry::shared()
{
    static AppTelemetry instance(shell::UserDefaults::standard(),
        Config {
            .folder = shell::appSupportDirectory(),
            .statsURL = Telemetry::statsURL(),
            .crashURL = Telemetry::crashURL(),
            .environment = QProcessEnvironment::systemEnvironment(),
            .version = shell::appShortVersion(),
            .os = osVersionText(),
            .language = {},
            .now = {},
            .scheduler = nullptr,
            .poster = new NetReportPoster(*new net::HttpSession),
            .wake = new WakeWatcher(QDBusConnection::systemBus()),
        });
    return instance;
}

QString AppTelemetry::osVersionText()
{
    return QSysInfo::prettyProductName();
}

QString AppTelemetry::language() const
{
    return Telemetry::reportLanguage(m_config.language());
}

void AppTelemetry::setEnabled(bool on)
{
    if (on == m_enabled) {
        return;
    }
    m_enabled = on;
    m_defaults.setValue(enabledKey, on);
    // The "optout" goes out although statistics are now off: it is the last.
    sendStats(StatsReport::eventReport(on ? QStringLiteral("optin") : QStringLiteral("optout")));
    if (!on) {
        // Drops the unsent reports and the counters, so after a later opt-in counting begins from
        // an empty state.
        m_defaults.remove(pendingKey);
        m_defaults.remove(stateKey);
    }
    Q_EMIT enabledChanged(on);
}

void AppTelemetry::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    telemetry::CrashMonitor::install(m_config.folder, m_steps);
    if (const std::optional<CrashReport> crash = telemetry::CrashMonitor::readLastCrash(
            m_config.folder, m_steps, m_config.os, m_config.version, language(), m_config.now())) {
        // This only stores the crash, and only with the switch on; sendStatsIfDue() below sends
        // it.
        queueReport(*crash);
    }
    if (!m_enabled) {
        return;
    }
    // The session is counted before the daily report is considered, so one sent right now already
    // includes it.
    StatsState state = loadStatsState();
    state.sessions += 1;
    saveStatsState(state);
    sendStatsIfDue();
    scheduleStatsTimer();
    if (m_config.wake) {
        connect(m_config.wake, &WakeWatcher::didWake, this, [this] {
            m_config.scheduler->schedule(afterWakeDelay, [self = QPointer<AppTelemetry>(this)] {
                if (self) {
                    self->sendStatsIfDue();
                }
            });
        });
    }
}

void AppTelemetry::scheduleStatsTimer()
{
    // Each run books the next one, so the chain goes on until the destructor cancels the pending
    // one.
    m_timer = m_config.scheduler->schedule(statsInterval, [self = QPointer<AppTelemetry>(this)] {
        if (self) {
            self->sendStatsIfDue();
            self->scheduleStatsTimer();
        }
    });
}

void AppTelemetry::sendStatsIfDue()
{
    if (!m_enabled) {
        return;
    }
    StatsState state = loadStatsState();
    const std::optional<StatsReport> report
        = StatsReport::daily(m_config.now(), language(), m_config.version, m_config.os, state);
    if (report) {
        // Kept at once: a new monthly install id must not change per attempt.
        saveStatsState(state);
        sendStats(*report);
    }
    // Runs even when no statistics are due, which gives undelivered reports another try at each
    // interval.
    flushPendingReports();
}

void AppTelemetry::sendStats(const StatsReport &report)
{
    // The switch is not tested before posting, because the opt-out has to pass. With `this` as
    // context the reply is handled on this object's thread and dropped once the object is gone.
    // Only an accepted daily report is marked; opt-in and opt-out events leave the state as it is.
    post(report.toJson(), m_config.statsURL).then(this, [this, report](PostResult result) {
        // Loaded again, so the uses counted while the request was out stay.
        // After the switch went off the state is gone and stays gone.
        if (!result.failed && result.status >= 200 && result.status <= 299 && report.event == u"report" && m_enabled) {
            StatsState state = loadStatsState();
            state.markReported(report, m_config.now());
            saveStatsState(state);
        }
    });
}

QString AppTelemetry::reportError(const QString &description, const QString &reason)
{
    return makeReport({}, description, reason);
}

QString AppTelemetry::reportFailure(const std::exception_ptr &error, const QString &description, const QString &reason)
{
    return makeReport(errorHead(error), description, reason);
}

QString AppTelemetry::makeReport(const QString &head, const QString &description, const QString &reason)
{
    // The code is made and returned even with the switch off, so callers can rely on getting one
    // although nothing is stored or sent.
    const QString code = Telemetry::newReportCode();
    if (!m_enabled) {
        return code;
    }
    QStringList parts;
    if (!head.isEmpty()) {
        parts.append(head);
    }
    // The head and the stack lines are joined into one text, such as locked("a.mov") | frame |
    // frame; a report made without an exception begins with the stack.
    parts += callStack(stackSymbols);
    // The report carries the message's words, not the marks that lay it out
    // on screen.
    queueReport(CrashReport::make(code,
        localisation::L10n::withoutDirectionMarks(description),
        parts.join(QStringLiteral(" | ")),
        reason,
        false,
        m_steps.lines(),
        Telemetry::device.toString(),
        m_config.os,
        m_config.version,
        language(),
        Telemetry::timestamp(m_config.now())));
    // If a flush is already out this only leaves a note for it, and the report waits for the round
    // after.
    flushPendingReports();
    return code;
}

QString AppTelemetry::errorHead(const std::exception_ptr &error)
{
    if (!error) {
        return {};
    }
    // Tried first, since an ActionError can be spelled out with its case and payload: cannotRead
    // with a.mov gives cannotRead("a.mov").
    if (const std::optional<actions::ActionError> actionError = actions::actionErrorOf(error)) {
        const QString name = caseName(actionError->errorCase());
        if (!carriesText(actionError->errorCase())) {
            return name;
        }
        return QString(name + u"(\"" + actionError->payload() + u"\")");
    }
    try {
        // Rethrowing is the standard way to look inside an exception_ptr. system_error derives
        // from std::exception, so its handler has to come first or its code would be lost;
        // catching by reference lets typeid name the real derived type.
        std::rethrow_exception(error);
    } catch (const std::system_error &systemError) {
        return typeName(typeid(systemError)) + u' ' + QString::number(systemError.code().value());
    } catch (const std::exception &other) {
        return typeName(typeid(other));
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

void AppTelemetry::countToolUse(const QString &toolId)
{
    if (!m_enabled) {
        return;
    }
    StatsState state = loadStatsState();
    state.tally(toolId);
    saveStatsState(state);
}

StatsState AppTelemetry::loadStatsState() const
{
    const QJsonDocument document = QJsonDocument::fromJson(m_defaults.value(stateKey).toByteArray());
    if (document.isObject()) {
        if (std::optional<StatsState> state = StatsState::fromJson(document.object())) {
            return *state;
        }
    }
    return StatsState::empty();
}

void AppTelemetry::saveStatsState(const StatsState &state)
{
    m_defaults.setValue(stateKey, QJsonDocument(state.toJson()).toJson(QJsonDocument::Compact));
}

QList<CrashReport> AppTelemetry::pendingReports() const
{
    // Unreadable data counts as empty here, which is why the next queued report replaces it.
    return decodeReports(m_defaults.value(pendingKey).toByteArray()).value_or(QList<CrashReport>());
}

void AppTelemetry::storePending(const QList<CrashReport> &reports)
{
    QJsonArray array;
    for (const CrashReport &report : reports) {
        array.append(report.toJson());
    }
    m_defaults.setValue(pendingKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void AppTelemetry::queueReport(const CrashReport &report)
{
    if (!m_enabled) {
        return;
    }
    QList<CrashReport> reports = pendingReports();
    reports.append(report);
    storePending(newest(std::move(reports)));
}

void AppTelemetry::flushPendingReports()
{
    if (!m_enabled) {
        return;
    }
    // A second flush would load the same stored reports and post them twice, so it is only noted,
    // and finishFlush() decides whether another round starts.
    if (m_flushing) {
        m_flushAgain = true;
        return;
    }
    // Unreadable data stays stored until the next queued report replaces it.
    const std::optional<QList<CrashReport>> reports = decodeReports(m_defaults.value(pendingKey).toByteArray());
    if (!reports || reports->isEmpty()) {
        return;
    }
    m_flushing = true;
    sendNextPending(*reports, 0, {});
}

// Posts the report at `index` and is called again from the reply until the batch is through. The
// batch travels along unshortened, because finishFlush() compares the store against it. With
// replies 200, 503 and 400 for A, B and C, only B ends up in `kept`.
void AppTelemetry::sendNextPending(QList<CrashReport> batch, int index, QList<CrashReport> kept)
{
    if (!m_enabled) {
        // Reports were turned off meanwhile: what is left was declined.
        m_flushing = false;
        m_flushAgain = false;
        return;
    }
    if (index >= batch.size()) {
        finishFlush(batch, kept);
        return;
    }
    const CrashReport report = batch.at(index);
    post(report.toJson(), m_config.crashURL)
        .then(this, [this, batch = std::move(batch), index, kept = std::move(kept), report](PostResult result) mutable {
            // Only a failure to reach the server or a server error keeps a
            // report; the server refused anything else for good.
            if (result.failed || result.status > 499) {
                kept.append(report);
            }
            sendNextPending(std::move(batch), index + 1, std::move(kept));
        });
}

void AppTelemetry::finishFlush(const QList<CrashReport> &batch, const QList<CrashReport> &kept)
{
    m_flushing = false;
    // Reports queued while this flush was out stay, after the kept ones.
    QList<CrashReport> queuedMeanwhile;
    // The flush has not touched the store so far, so sent reports can still be in it; whatever is
    // not in the batch is new. If A and B went out, B failed and C came in, the store ends as B,
    // C.
    for (const CrashReport &report : pendingReports()) {
        if (!batch.contains(report)) {
            queuedMeanwhile.append(report);
        }
    }
    const QList<CrashReport> remaining = newest(kept + queuedMeanwhile);
    if (remaining.isEmpty()) {
        m_defaults.remove(pendingKey);
    } else {
        storePending(remaining);
    }
    // Kept reports alone do not start another round, or an unreachable server would be asked over
    // and over; they wait for the next flush.
    const bool again = m_flushAgain && !queuedMeanwhile.isEmpty();
    m_flushAgain = false;
    if (again) {
        flushPendingReports();
    }
}

QFuture<PostResult> AppTelemetry::post(const QJsonObject &record, const QUrl &url)
{
    // QJsonObject keeps its keys sorted: the body has sorted keys.
    const QByteArray body = QJsonDocument(record).toJson(QJsonDocument::Compact);
    if (Telemetry::sendingSuppressed(m_config.environment)) {
        // Counts as accepted: queued reports go, the daily report is settled.
        return QtFuture::makeReadyFuture(PostResult { 204, false });
    }
    if (!m_config.poster) {
        return QtFuture::makeReadyFuture(PostResult { 0, true });
    }
    return m_config.poster->post(url, body);
}

void AppTelemetry::recordStep(const QString &line)
{
    const QStringList lines = m_steps.append(line);
    {
        // The lock covers only the hand-over, so recording never waits for the disk. Only the
        // newest lines are held, replacing any not yet written.
        const std::lock_guard guard(m_stepsToWriteLock);
        m_stepsToWrite = lines;
    }
    m_stepWriter.start([this] {
        std::optional<QStringList> snapshot;
        {
            const std::lock_guard guard(m_stepsToWriteLock);
            // Takes the lines and leaves nothing behind. After three quick steps the first job may
            // write the third's lines, and the other two then find nothing and skip the write.
            snapshot.swap(m_stepsToWrite);
        }
        if (snapshot) {
            writeSteps(*snapshot);
        }
    });
}

void AppTelemetry::writeSteps(const QStringList &lines)
{
    // A failure is ignored: the trail is a help for reports, nothing more.
    foundation::writeFileAtomically(
        QDir(m_config.folder).filePath(telemetry::CrashMonitor::stepsFileName()), telemetry::StepLog::encode(lines));
}

void AppTelemetry::waitForStepWrites()
{
    m_stepWriter.waitForDone();
}

} // namespace ostrel::services
