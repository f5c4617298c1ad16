#include "x11dragsensor.h"

#include "pasteboardreaders.h"
#include "xconnection.h"


#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <iterator>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

namespace ostrel::x11 {

namespace {

// The types worth converting, in the order the readers prefer them.
const char *const wantedTargets[] = { "text/uri-list", "text/x-moz-url", "_NETSCAPE_URL", "UTF8_STRING",
                                      "text/plain;charset=utf-8", "text/plain" };

// Where each converted type goes in the data handed to the readers.
QString mimeNameFor(const QString &target)
{
    if (target == u"UTF8_STRING") {
        return QString::fromUtf16(MimeNames::plainTextUtf8);
    }
    return target;
}

// The types that tell which time a source serves, when it has to be
// found: files and links come as a URI list, text as UTF-8.
const char *const probeTargets[] = { "text/uri-list", "UTF8_STRING" };

struct Conversion {
    XId property = None;
    XId target = None;
    QString targetName;
};

struct OfferRead {
    DragSensor::OfferCallback done;
    QStringList types;
    bool typesKnown = false;
    // Conversions still waiting, in the order they were asked for; a
    // source answers in that order.
    QList<Conversion> pending;
    std::unique_ptr<QMimeData> data;
    XId owner = None;
    // The times the conversions were asked with.
    QSet<Time> times;
    int rounds = 0;
    quint64 generation = 0;
    QTimer timeout;
};

// Raw buttons and keys always; raw motion only while `motion` (a press is
// going on): motion arrives at the mouse's rate.
void selectRawEvents(XConnection &x, bool motion)
{
    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask, XI_RawButtonPress);
    XISetMask(mask, XI_RawButtonRelease);
    XISetMask(mask, XI_RawKeyPress);
    XISetMask(mask, XI_RawKeyRelease);
    if (motion) {
        XISetMask(mask, XI_RawMotion);
    }
    XIEventMask eventMask;
    eventMask.deviceid = XIAllMasterDevices;
    eventMask.mask_len = sizeof(mask);
    eventMask.mask = mask;
    XISelectEvents(x.display(), x.root(), &eventMask, 1);
}

// The server's root coordinates are the application's own while no screen
// is scaled; a scaled desktop is left to Qt's own mapping.
std::optional<QPoint> applicationPoint(QPoint root)
{
    if (const auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const QList<QScreen *> screens = application->screens();
        if (std::any_of(screens.cbegin(), screens.cend(), [](const QScreen *screen) {
                return screen->devicePixelRatio() != 1.0;
            })) {
            return std::nullopt;
        }
    }
    return root;
}

void readTypes(XConnection &x, OfferRead &read)
{
    x.clearError();
    if (const auto list = x.readProperty(read.owner, x.atom("XdndTypeList"), false); list && list->format == 32) {
        read.types.clear();
        for (XId atom : list->items) {
            const QString name = x.atomName(atom);
            if (!name.isEmpty()) {
                read.types.append(name);
            }
        }
        read.typesKnown = true;
    }
    // XDND leaves the list out for three types or fewer; an XDS source then
    // still shows its promise by the suggested name on its window.
    const bool promise = read.types.contains(QString::fromUtf16(MimeNames::directSave))
        || (!read.typesKnown && x.readProperty(read.owner, x.atom("XdndDirectSave0"), false));
    x.clearError();
    if (promise) {
        read.data->setData(QString::fromUtf16(MimeNames::directSave), {});
    }
}

} // namespace

struct X11DragSensor::State {
    std::unique_ptr<XConnection> x;
    std::unique_ptr<QSocketNotifier> notifier;
    XId window = None; // never mapped; receives the converted data
    XId xdndSelection = None;
    int fixesEventBase = 0;
    int xiOpcode = -1;
    unsigned int altMask = Mod1Mask;
    unsigned int superMask = Mod4Mask;
    QList<unsigned char> buttonMap; // physical button - 1 -> logical button
    // The key codes of Shift, Control, Alt and Super.
    QSet<int> modifierKeys;
    // The key codes of Escape, the modifier bit of Num Lock (0 without one)
    // and the grabs of Escape held now (key code, modifiers).
    QSet<int> escapeKeys;
    unsigned int numLockMask = 0;
    QList<QPair<int, unsigned int>> escapeGrabs;
    Time lastEventTime = CurrentTime;
    // Pointer motion is followed only while the left button is held: the
    // times of the newest motions, oldest first.
    bool followingMotion = false;
    QList<Time> motionTimes;
    qint64 changeCount = 0;
    XId owner = None;
    Time ownerTime = CurrentTime;

    std::unique_ptr<OfferRead> read;
    quint64 generation = 0;
    std::chrono::milliseconds readTimeout { X11DragSensor::defaultReadTimeout };
};

X11DragSensor::X11DragSensor(QObject *parent, std::chrono::milliseconds readTimeout)
    : DragSensor(parent)
    , d(std::make_unique<State>())
{
    d->readTimeout = readTimeout;
}

X11DragSensor::~X11DragSensor()
{
    if (d->x && d->window != None) {
        XDestroyWindow(d->x->display(), d->window);
    }
    d->notifier.reset();
}

bool X11DragSensor::start()
{
    if (d->x) {
        return true;
    }
    auto x = XConnection::open();
    if (!x) {
        return false;
    }
    Display *display = x->display();
    int fixesError = 0;
    if (!XFixesQueryExtension(display, &d->fixesEventBase, &fixesError)) {
        return false;
    }
    int fixesMajor = 5;
    int fixesMinor = 0;
    XFixesQueryVersion(display, &fixesMajor, &fixesMinor);

    d->xdndSelection = x->atom("XdndSelection");
    XFixesSelectSelectionInput(display, x->root(), d->xdndSelection, XFixesSetSelectionOwnerNotifyMask);
    d->window = XCreateSimpleWindow(display, x->root(), -10, -10, 1, 1, 0, 0, 0);

    // Raw button events reach the root window even while a drag source
    // holds its grab. Without XInput2 the monitor still learns of each drag
    // from the selection notification.
    int event = 0;
    int error = 0;
    int opcode = 0;
    if (XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) {
        // 2.1 or later: raw events arrive also while another client (the
        // drag source) holds a grab.
        int major = 2;
        int minor = 2;
        if (XIQueryVersion(display, &major, &minor) == Success) {
            selectRawEvents(*x, false);
            d->xiOpcode = opcode;
        }
    }

    // Which modifier bits Alt and Super sit on (Mod1 and Mod4 almost always).
    if (XModifierKeymap *map = XGetModifierMapping(display)) {
        unsigned int alt = 0;
        unsigned int super = 0;
        for (int mod = Mod1MapIndex; mod <= Mod5MapIndex; ++mod) {
            for (int k = 0; k < map->max_keypermod; ++k) {
                const KeyCode code = map->modifiermap[mod * map->max_keypermod + k];
                if (code == 0) {
                    continue;
                }
                for (int level = 0; level < 2; ++level) {
                    const KeySym sym = XkbKeycodeToKeysym(display, code, 0, level);
                    if (sym == XK_Alt_L || sym == XK_Alt_R || sym == XK_Meta_L || sym == XK_Meta_R) {
                        alt |= 1u << mod;
                    } else if (sym == XK_Super_L || sym == XK_Super_R) {
                        super |= 1u << mod;
                    } else if (sym == XK_Num_Lock) {
                        d->numLockMask |= 1u << mod;
                    }
                }
            }
        }
        d->altMask = alt != 0 ? alt : Mod1Mask;
        d->superMask = super != 0 ? super & ~d->altMask : Mod4Mask;
        // The keys whose raw events are followed: those of the wheel's four.
        for (int mod = ShiftMapIndex; mod <= Mod5MapIndex; ++mod) {
            const Qt::KeyboardModifiers key = modifiersOf(1u << mod, d->altMask, d->superMask);
            for (int k = 0; key != Qt::NoModifier && k < map->max_keypermod; ++k) {
                if (const KeyCode code = map->modifiermap[mod * map->max_keypermod + k]; code != 0) {
                    d->modifierKeys.insert(code);
                }
            }
        }
        XFreeModifiermap(map);
    }

    int minKeycode = 0;
    int maxKeycode = 0;
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    for (int code = minKeycode; code <= maxKeycode; ++code) {
        if (XkbKeycodeToKeysym(display, KeyCode(code), 0, 0) == XK_Escape) {
            d->escapeKeys.insert(code);
        }
    }

    unsigned char buttons[256];
    const int count = XGetPointerMapping(display, buttons, 256);
    for (int i = 0; i < count; ++i) {
        d->buttonMap.append(buttons[i]);
    }

    XFlush(display);
    d->notifier = std::make_unique<QSocketNotifier>(x->fileDescriptor(), QSocketNotifier::Read);
    d->x = std::move(x);
    connect(d->notifier.get(), &QSocketNotifier::activated, this, &X11DragSensor::drainEvents);
    holdEscape(escapeWatch() == EscapeWatch::taken);
    drainEvents();
    return true;
}

void X11DragSensor::watchEscape(EscapeWatch watch)
{
    setEscapeWatch(watch);
    holdEscape(watch == EscapeWatch::taken);
}

void X11DragSensor::holdEscape(bool hold)
{
    if (!d->x || hold == !d->escapeGrabs.isEmpty()) {
        return;
    }
    Display *display = d->x->display();
    if (hold) {
        // A variant another client holds already is refused (recorded, not
        // fatal); this client's own grabs are the only ones let go later.
        QList<unsigned int> variants { 0, LockMask };
        if (d->numLockMask != 0) {
            variants << d->numLockMask << (LockMask | d->numLockMask);
        }
        for (const int code : std::as_const(d->escapeKeys)) {
            for (const unsigned int variant : std::as_const(variants)) {
                XGrabKey(display, code, variant, d->x->root(), False, GrabModeAsync, GrabModeAsync);
                d->escapeGrabs.append({ code, variant });
            }
        }
        // Held before the caller goes on: the next key is already kept.
        d->x->sync();
        d->x->clearError();
    } else {
        for (const auto &[code, variant] : std::as_const(d->escapeGrabs)) {
            XUngrabKey(display, code, variant, d->x->root());
        }
        d->escapeGrabs.clear();
        XFlush(display);
    }
}

Qt::KeyboardModifiers X11DragSensor::modifiersOf(quint32 state, quint32 altMask, quint32 superMask)
{
    Qt::KeyboardModifiers held;
    if (state & ShiftMask) {
        held |= Qt::ShiftModifier;
    }
    if (state & ControlMask) {
        held |= Qt::ControlModifier;
    }
    if (altMask != 0 && (state & altMask)) {
        held |= Qt::AltModifier;
    }
    if (superMask != 0 && (state & superMask)) {
        held |= Qt::MetaModifier;
    }
    return held;
}

DragSensor::PointerState X11DragSensor::pointer()
{
    PointerState state;
    if (!d->x) {
        return state;
    }
    Window root = None;
    Window child = None;
    int rootX = 0;
    int rootY = 0;
    int winX = 0;
    int winY = 0;
    unsigned int mask = 0;
    if (XQueryPointer(d->x->display(), d->x->root(), &root, &child, &rootX, &rootY, &winX, &winY, &mask)) {
        state.leftButtonHeld = (mask & Button1Mask) != 0;
        state.modifiers = modifiersOf(mask, d->altMask, d->superMask);
        state.position = applicationPoint(QPoint(rootX, rootY));
    }
    // The round trip may have queued events that the socket no longer shows.
    drainEvents();
    return state;
}

qint64 X11DragSensor::changeCount()
{
    drainEvents();
    return d->changeCount;
}

void X11DragSensor::readOffer(OfferCallback done)
{
    cancelRead();
    if (!d->x || d->owner == None) {
        QTimer::singleShot(0, this, [done = std::move(done)] { done(nullptr); });
        return;
    }
    auto read = std::make_unique<OfferRead>();
    read->done = std::move(done);
    read->data = std::make_unique<QMimeData>();
    read->generation = ++d->generation;
    const quint64 generation = read->generation;

    // The offered types; GTK sets the list only once the drag reaches a
    // target, so without it every wanted type is simply asked for.
    read->owner = d->owner;
    readTypes(*d->x, *read);
    d->read = std::move(read);
    d->read->rounds = 1;
    askForData(d->ownerTime, false);
    XFlush(d->x->display());

    if (d->read->pending.isEmpty()) {
        QTimer::singleShot(0, this, [this, generation] {
            if (d->read && generation == d->generation) {
                finishRead();
            }
        });
        return;
    }
    d->read->timeout.setSingleShot(true);
    connect(&d->read->timeout, &QTimer::timeout, this, &X11DragSensor::finishRead);
    d->read->timeout.start(d->readTimeout);
}

void X11DragSensor::askForData(unsigned long time, bool probeOnly)
{
    OfferRead &read = *d->read;
    XConnection &x = *d->x;
    read.times.insert(time);
    int index = 0;
    for (const char *target : wantedTargets) {
        const QString name = QString::fromLatin1(target);
        const int targetIndex = index++;
        if (read.typesKnown && !read.types.contains(name)) {
            continue;
        }
        if (probeOnly && std::find_if(std::begin(probeTargets), std::end(probeTargets), [target](const char *probe) {
                             return qstrcmp(probe, target) == 0;
                         }) == std::end(probeTargets)) {
            continue;
        }
        // One property per type: two conversions of different types into
        // one property race. Of the conversions of one type only those
        // with the served time are answered, all with the same data.
        const QByteArray property = "OSTREL_DRAG_" + QByteArray::number(read.generation % 4) + '_'
            + QByteArray::number(targetIndex);
        const Conversion conversion { x.atom(property.constData()), x.atom(target), name };
        read.pending.append(conversion);
        XConvertSelection(x.display(), d->xdndSelection, conversion.target, conversion.property, d->window, time);
    }
}

bool X11DragSensor::askAgain()
{
    // A Qt source serves its data only for the time of the last pointer
    // motion it handled over a drop target (its own window first), which
    // moves on with the drag, or for CurrentTime while it is over no drop
    // target; other sources take any time. When every type was refused for
    // the selection's time, the source is asked again: with CurrentTime and
    // the times of the newest pointer motions, then with every millisecond
    // from the selection's time to just past the newest event seen, only
    // for the types that tell. Each round is one quick exchange.
    constexpr int maxRounds = 3;
    constexpr qsizetype motionTimesPerRound = 8;
    constexpr Time margin = 32;
    constexpr Time widestSearch = 256;
    OfferRead &read = *d->read;
    if (!read.data->formats().isEmpty() || read.rounds >= maxRounds) {
        return false;
    }
    ++read.rounds;
    qsizetype asked = 0;
    if (read.rounds == 2) {
        askForData(CurrentTime, false);
        ++asked;
        for (qsizetype i = d->motionTimes.size() - 1; i >= 0 && asked <= motionTimesPerRound; --i) {
            if (!read.times.contains(d->motionTimes.at(i))) {
                askForData(d->motionTimes.at(i), false);
                ++asked;
            }
        }
    }
    if (asked == 0) {
        read.rounds = maxRounds;
        Time newest = std::max(d->ownerTime, d->lastEventTime);
        if (!d->motionTimes.isEmpty()) {
            newest = std::max(newest, d->motionTimes.last());
        }
        const Time last = newest + margin;
        const Time first = last - std::min<Time>(widestSearch, last - d->ownerTime);
        for (Time time = last; time > first; --time) {
            if (!read.times.contains(time)) {
                askForData(time, true);
                ++asked;
            }
        }
    }
    if (read.pending.isEmpty()) {
        return false;
    }
    XFlush(d->x->display());
    return true;
}

void X11DragSensor::cancelRead()
{
    d->read.reset();
}

void X11DragSensor::finishRead()
{
    if (!d->read) {
        return;
    }
    std::unique_ptr<OfferRead> read = std::move(d->read);
    // A source may write its type list just after it takes the selection;
    // by the time it has answered the conversions the list is there.
    if (!read->typesKnown && d->x) {
        readTypes(*d->x, *read);
    }
    auto data = std::make_shared<std::unique_ptr<QMimeData>>(std::move(read->data));
    OfferCallback done = std::move(read->done);
    // Answer from the event loop, never from inside a call of the monitor.
    QMetaObject::invokeMethod(
        this, [done = std::move(done), data] { done(std::move(*data)); }, Qt::QueuedConnection);
}

void X11DragSensor::drainEvents()
{
    if (!d->x) {
        return;
    }
    Display *display = d->x->display();
    bool pressed = false;
    bool released = false;
    bool taken = false;
    bool modifierMoved = false;
    bool escape = false;
    QList<QPair<Qt::MouseButton, Time>> presses;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == d->fixesEventBase + XFixesSelectionNotify) {
            const auto *notify = reinterpret_cast<const XFixesSelectionNotifyEvent *>(&event);
            if (notify->selection == d->xdndSelection && notify->owner != None) {
                ++d->changeCount;
                d->owner = notify->owner;
                d->ownerTime = notify->selection_timestamp;
                d->lastEventTime = notify->selection_timestamp;
                taken = true;
            }
        } else if (event.type == GenericEvent && event.xcookie.extension == d->xiOpcode) {
            if (XGetEventData(display, &event.xcookie)) {
                const auto *raw = static_cast<const XIRawEvent *>(event.xcookie.data);
                const int type = event.xcookie.evtype;
                if (type == XI_RawMotion) {
                    constexpr qsizetype keptMotions = 16;
                    if (d->motionTimes.size() == keptMotions) {
                        d->motionTimes.removeFirst();
                    }
                    d->motionTimes.append(raw->time);
                    XFreeEventData(display, &event.xcookie);
                    continue;
                }
                d->lastEventTime = raw->time;
                if (type == XI_RawKeyPress || type == XI_RawKeyRelease) {
                    // Only the wheel's modifier keys, and Escape while it is
                    // watched, are looked at; no other key is kept.
                    if (d->modifierKeys.contains(raw->detail)) {
                        modifierMoved = true;
                    } else if (type == XI_RawKeyPress && escapeWatch() != EscapeWatch::off
                               && d->escapeKeys.contains(raw->detail)) {
                        escape = true;
                    }
                } else {
                    int button = raw->detail;
                    if (button >= 1 && button <= d->buttonMap.size()) {
                        button = d->buttonMap.at(button - 1);
                    }
                    if (button == 1 && type == XI_RawButtonPress) {
                        pressed = true;
                    } else if (button == 1 && type == XI_RawButtonRelease) {
                        released = true;
                    }
                    if (type == XI_RawButtonPress && (button == 1 || button == 3)) {
                        presses.append({ button == 1 ? Qt::LeftButton : Qt::RightButton, raw->time });
                    }
                }
                XFreeEventData(display, &event.xcookie);
            }
        } else if (event.type == SelectionNotify && event.xselection.requestor == d->window && d->read) {
            OfferRead &read = *d->read;
            // The answer names the property we asked for, or None when
            // refused; a refusal names the type it refuses, or (Qt sources)
            // none at all, and then it answers the oldest conversion waiting.
            const XId property = event.xselection.property;
            const XId target = event.xselection.target;
            qsizetype answered = -1;
            for (qsizetype i = 0; i < read.pending.size() && answered < 0; ++i) {
                const Conversion &conversion = read.pending.at(i);
                if (property != None ? conversion.property == property
                                     : target == None || conversion.target == target) {
                    answered = i;
                }
            }
            if (answered >= 0) {
                const Conversion conversion = read.pending.takeAt(answered);
                if (property != None) {
                    const auto value = d->x->readProperty(d->window, property, true);
                    // Incremental transfers (the INCR type) are not read: no
                    // drag offers that much.
                    if (value && value->format == 8 && value->type != d->x->atom("INCR")) {
                        const QString mime = mimeNameFor(conversion.targetName);
                        if (!read.data->hasFormat(mime)) {
                            read.data->setData(mime, value->bytes);
                        }
                    }
                }
            }
            if (read.pending.isEmpty() && !askAgain()) {
                finishRead();
            }
        }
    }
    d->x->clearError();
    // Motion is followed from a press to its release, for the read's rounds.
    if (pressed != released && d->xiOpcode >= 0 && pressed != d->followingMotion) {
        d->followingMotion = pressed;
        d->motionTimes.clear();
        selectRawEvents(*d->x, pressed);
        XFlush(display);
    }
    if (pressed) {
        QMetaObject::invokeMethod(this, &DragSensor::leftButtonPressed, Qt::QueuedConnection);
    }
    if (taken) {
        QMetaObject::invokeMethod(this, &DragSensor::dragSelectionTaken, Qt::QueuedConnection);
    }
    if (released) {
        QMetaObject::invokeMethod(this, &DragSensor::leftButtonReleased, Qt::QueuedConnection);
    }
    for (const auto &press : presses) {
        const Qt::MouseButton button = press.first;
        const auto time = quint32(press.second);
        QMetaObject::invokeMethod(
            this, [this, button, time] { Q_EMIT buttonPressed(button, time); }, Qt::QueuedConnection);
    }
    if (modifierMoved) {
        QMetaObject::invokeMethod(this, &DragSensor::modifierKeyMoved, Qt::QueuedConnection);
    }
    if (escape) {
        QMetaObject::invokeMethod(this, &DragSensor::escapePressed, Qt::QueuedConnection);
    }
}

quint32 X11DragSensor::lastEventTime()
{
    drainEvents();
    return quint32(d->lastEventTime);
}

} // namespace ostrel::x11
