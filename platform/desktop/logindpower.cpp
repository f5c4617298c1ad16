/*
 * Wraps logind's D-Bus manager in asynchronous calls that all go through send, which hands the
 * reply to a callback. A command runs as a chain in which each step starts from the reply before
 * it: ask the ability, list the inhibitors, then send Suspend or PowerOff; the first obstacle ends
 * the chain with its outcome. The sleep delay is a file descriptor held open, steered by one flag
 * for "wanted" and one for "asked", because the wish can change while the request is under way.
 */
#include "logindpower.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>

namespace ostrel::desktop {

namespace {

const QString service = QStringLiteral("org.freedesktop.login1");
const QString path = QStringLiteral("/org/freedesktop/login1");
const QString manager = QStringLiteral("org.freedesktop.login1.Manager");

// Plain questions get the bus's usual time; a command may wait for the user
// to answer polkit's dialog.
constexpr int questionTimeout = -1;
// In milliseconds: 10 * 60 * 1000 is 600000, ten minutes.
constexpr int commandTimeout = 10 * 60 * 1000;

QDBusMessage methodCall(const QString &method)
{
    return QDBusMessage::createMethodCall(service, path, manager, method);
}

// Errors, including a time-out or a missing service, arrive as messages of another type and so
// count as no answer.
bool isAnswer(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ReplyMessage;
}

// Whether one "what" list of an inhibitor ("sleep:shutdown") holds `word`.
bool covers(const QString &what, QStringView word)
{
    // Whole words are compared, so a longer word that merely contains the one sought does not
    // match.
    const QList<QStringView> words = QStringView(what).split(u':');
    return words.contains(word);
}

} // namespace

// The order of the fields is the wire format, ssssuu, and must stay the same here and in the
// reading operator.
QDBusArgument &operator<<(QDBusArgument &argument, const LogindPower::Inhibitor &inhibitor)
{
    argument.beginStructure();
    argument << inhibitor.what << inhibitor.who << inhibitor.why << inhibitor.mode << inhibitor.user
             << inhibitor.process;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, LogindPower::Inhibitor &inhibitor)
{
    argument.beginStructure();
    argument >> inhibitor.what >> inhibitor.who >> inhibitor.why >> inhibitor.mode >> inhibitor.user
        >> inhibitor.process;
    argument.endStructure();
    return argument;
}

LogindPower::LogindPower(QDBusConnection bus, QString who, QString why, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_who(std::move(who))
    , m_why(std::move(why))
{
    // Tells QtDBus how to stream the structure and lists of it; the element type comes first, as
    // the list's signature is built from it.
    qDBusRegisterMetaType<Inhibitor>();
    qDBusRegisterMetaType<QList<Inhibitor>>();
}

LogindPower::~LogindPower() = default;

LogindPower::Ability LogindPower::abilityFromText(const QString &answer)
{
    if (answer == u"yes") {
        return Ability::yes;
    }
    if (answer == u"no") {
        return Ability::no;
    }
    if (answer == u"challenge") {
        return Ability::challenge;
    }
    if (answer == u"na") {
        return Ability::na;
    }
    // A text not listed above lands here too, and perform then reports unavailable.
    return Ability::unknown;
}

void LogindPower::start()
{
    // Without a bus m_started stays false, so a later call can still start.
    if (m_started || !m_bus.isConnected()) {
        return;
    }
    m_started = true;
    m_bus.connect(service, path, manager, QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    // The callbacks are empty because askAbility itself stores the answer and announces it.
    askAbility(Action::suspend, [](Ability) { });
    askAbility(Action::powerOff, [](Ability) { });
}

LogindPower::Ability LogindPower::ability(Action action) const
{
    return action == Action::suspend ? m_canSuspend : m_canPowerOff;
}

void LogindPower::send(const QDBusMessage &message, int timeout, std::function<void(const QDBusMessage &)> answer)
{
    // The watcher is this object's child and `this` is the connection's context, so destruction
    // drops the answers still awaited.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, timeout), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, answer = std::move(answer)] {
        watcher->deleteLater();
        answer(watcher->reply());
    });
}

void LogindPower::askAbility(Action action, std::function<void(Ability)> then)
{
    const QString method = action == Action::suspend ? QStringLiteral("CanSuspend") : QStringLiteral("CanPowerOff");
    send(methodCall(method), questionTimeout, [this, action, then = std::move(then)](const QDBusMessage &reply) {
        Ability answer = Ability::unknown;
        if (isAnswer(reply) && !reply.arguments().isEmpty()) {
            answer = abilityFromText(reply.arguments().constFirst().toString());
        }
        Ability &stored = action == Action::suspend ? m_canSuspend : m_canPowerOff;
        // A failed question is stored as well: after "yes", an error turns the ability back to
        // unknown and is announced. The signal goes out before `then` runs.
        if (stored != answer) {
            stored = answer;
            Q_EMIT abilitiesChanged();
        }
        then(answer);
    });
}

void LogindPower::holdSleepDelay()
{
    // Set even when a request is already running. With hold, release and hold again before the
    // reply, the second hold sends nothing, yet the flag is true once more and the one reply is
    // kept.
    m_inhibitWanted = true;
    if (!m_bus.isConnected() || m_inhibitor.isValid() || m_inhibitAsked) {
        return;
    }
    m_inhibitAsked = true;
    QDBusMessage message = methodCall(QStringLiteral("Inhibit"));
    message << QStringLiteral("sleep") << m_who << m_why << QStringLiteral("delay");
    send(message, questionTimeout, [this](const QDBusMessage &reply) {
        // Cleared ahead of the checks, so that after a failure the next hold can ask again.
        m_inhibitAsked = false;
        if (!isAnswer(reply) || reply.arguments().isEmpty()) {
            return;
        }
        const auto descriptor = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
        if (!descriptor.isValid()) {
            return;
        }
        // Our own copy: Qt's copies close with the reply, and the inhibitor
        // ends exactly when this one is closed.
        foundation::UniqueFd own(::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0));
        // If the wish was withdrawn meanwhile, `own` closes the descriptor on leaving the lambda.
        // Close-on-exec keeps programs started by this process from inheriting it and delaying the
        // suspend further.
        if (m_inhibitWanted) {
            m_inhibitor = std::move(own);
        }
    });
}

void LogindPower::releaseSleepDelay()
{
    m_inhibitWanted = false;
    // Ends a delay already held; the flag above deals with one still on its way.
    m_inhibitor.reset();
}

void LogindPower::prepareForSleep(bool starting)
{
    if (starting) {
        // logind waits for the delay inhibitor only up to its own limit, so a listener should save
        // promptly and then call releaseSleepDelay.
        Q_EMIT willSleep();
    } else {
        // An inhibitor released for this sleep is spent, so a new one is requested for the next;
        // one still held is kept.
        holdSleepDelay();
        Q_EMIT didWake();
    }
}

void LogindPower::perform(Action action, std::function<void(Outcome)> done)
{
    if (!m_bus.isConnected()) {
        // Here `done` runs before perform returns; otherwise it comes later from the event loop.
        done(Outcome::unavailable);
        return;
    }
    askAbility(action, [this, action, done = std::move(done)](Ability answer) {
        if (answer == Ability::unknown) {
            done(Outcome::unavailable);
        } else if (!allows(answer)) {
            done(Outcome::notAllowed);
        } else {
            checkInhibitors(action, done);
        }
    });
}

void LogindPower::checkInhibitors(Action action, std::function<void(Outcome)> done)
{
    send(methodCall(QStringLiteral("ListInhibitors")),
         questionTimeout,
         [this, action, done = std::move(done)](const QDBusMessage &reply) {
             // Without a readable list the command is not sent, since a block could go unnoticed.
             if (!isAnswer(reply) || reply.arguments().isEmpty()) {
                 done(Outcome::failed);
                 return;
             }
             // An entry with "sleep:shutdown" and mode "block" stops both actions, and "shutdown"
             // with "block" stops just the power-off. Mode "delay" stops neither, so this object's
             // own inhibitor is not in the way.
             const QStringView blocked = action == Action::suspend ? u"sleep" : u"shutdown";
             const auto inhibitors = qdbus_cast<QList<Inhibitor>>(reply.arguments().constFirst());
             const bool inhibited = std::any_of(inhibitors.cbegin(), inhibitors.cend(), [&](const Inhibitor &each) {
                 return each.mode == u"block" && covers(each.what, blocked);
             });
             if (inhibited) {
                 done(Outcome::inhibited);
                 return;
             }
             QDBusMessage command = methodCall(action == Action::suspend ? QStringLiteral("Suspend")
                                                                          : QStringLiteral("PowerOff"));
             command << true;
             send(command, commandTimeout, [done](const QDBusMessage &answer) {
                 done(isAnswer(answer) ? Outcome::done : Outcome::failed);
             });
         });
}

} // namespace ostrel::desktop
