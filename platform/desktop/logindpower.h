#pragma once

#include "foundation/uniquefd.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

class QDBusArgument;
class QDBusMessage;

namespace ostrel::desktop {

// logind ("org.freedesktop.login1") as the downloads use it: the coming
// sleep and the wake after it, the "delay" inhibitor that gives the
// application time to pause and save before a suspend goes on, what the
// machine may do (CanSuspend, CanPowerOff) and the suspend and power-off
// commands.
//
// Every call is asynchronous, so a slow logind or a polkit dialog never
// holds up the event loop. Without a bus, or without logind on it, nothing
// happens and nothing fails: the sleep signals never come, the abilities
// stay unknown and every command answers `unavailable`. Sleep signals are
// taken only from the name's owner. Main thread; the bus (the system bus in
// the application) must outlive the object.
class LogindPower final : public QObject {
    Q_OBJECT

public:
    enum class Action { suspend, powerOff };
    // A "Can…" answer of logind; unknown before it answered, or without it.
    enum class Ability { unknown, yes, no, challenge, na };
    // One entry of logind's list of inhibitors, a(ssssuu).
    struct Inhibitor {
        QString what; // "sleep", "shutdown", ... joined by ":"
        QString who;
        QString why;
        QString mode; // "block" or "delay"
        uint user = 0;
        uint process = 0;
    };
    enum class Outcome {
        done,        // logind took the command
        unavailable, // no bus or no logind
        notAllowed,  // "no" or "na"
        inhibited,   // another program blocks it
        failed,      // logind (or polkit) refused or did not answer
    };

    // `who` and `why` name the inhibitor in the system's lists.
    LogindPower(QDBusConnection bus, QString who, QString why, QObject *parent = nullptr);
    ~LogindPower() override;
    Q_DISABLE_COPY_MOVE(LogindPower)

    // Starts listening for sleep and wake and asks what the machine may do
    // (abilitiesChanged follows). Once.
    void start();

    Ability ability(Action action) const;
    // "yes" or "challenge": the command can work (polkit may ask first).
    static bool allows(Ability ability) { return ability == Ability::yes || ability == Ability::challenge; }

    // Takes the delay inhibitor for sleep, unless it is held or asked for.
    void holdSleepDelay();
    // Closes the inhibitor, so that a suspend waiting for it goes on. An
    // inhibitor still being asked for is closed as soon as it arrives.
    void releaseSleepDelay();
    bool holdsSleepDelay() const { return m_inhibitor.isValid(); }

    // Asks logind again whether `action` is allowed (the answer is
    // published), then whether another program's "block" inhibitor stands
    // in the way, and only then sends Suspend(true) or PowerOff(true)
    // (interactive: polkit may ask the user). `done` is called once, on the
    // main thread, unless this object is gone first.
    void perform(Action action, std::function<void(Outcome)> done);

    static Ability abilityFromText(const QString &answer);

Q_SIGNALS:
    void willSleep();
    void didWake();
    void abilitiesChanged();

private Q_SLOTS:
    void prepareForSleep(bool starting);

private:
    void send(const QDBusMessage &message, int timeout, std::function<void(const QDBusMessage &)> answer);
    void askAbility(Action action, std::function<void(Ability)> then);
    void checkInhibitors(Action action, std::function<void(Outcome)> done);

    QDBusConnection m_bus;
    QString m_who;
    QString m_why;
    bool m_started = false;
    Ability m_canSuspend = Ability::unknown;
    Ability m_canPowerOff = Ability::unknown;
    foundation::UniqueFd m_inhibitor;
    bool m_inhibitAsked = false;
    bool m_inhibitWanted = false;
};

QDBusArgument &operator<<(QDBusArgument &argument, const LogindPower::Inhibitor &inhibitor);
const QDBusArgument &operator>>(const QDBusArgument &argument, LogindPower::Inhibitor &inhibitor);

} // namespace ostrel::desktop

Q_DECLARE_METATYPE(ostrel::desktop::LogindPower::Inhibitor)
