#include "x11dragsensor.h"

#include "pasteboardreaders.h"
#include "xconnection.h"

#include "wheel/modifierbinding.h"

#include <QMimeData>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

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

struct OfferRead {
    DragSensor::OfferCallback done;
    QStringList types;
    bool typesKnown = false;
    // Conversions still waiting: property atom -> target name.
    QHash<XId, QString> pending;
    std::unique_ptr<QMimeData> data;
    XId owner = None;
    Time time = CurrentTime;
    QTimer timeout;
};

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
    QSet<int> modifierKeycodes; // the keys of Shift, Control, Alt and Super
    Time lastEventTime = CurrentTime;
    qint64 changeCount = 0;
    XId owner = None;
    Time ownerTime = CurrentTime;

    std::unique_ptr<OfferRead> read;
    quint64 generation = 0;
};

X11DragSensor::X11DragSensor(QObject *parent)
    : DragSensor(parent)
    , d(std::make_unique<State>())
{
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
        int major = 2;
        int minor = 0;
        if (XIQueryVersion(display, &major, &minor) == Success) {
            unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
            XISetMask(mask, XI_RawButtonPress);
            XISetMask(mask, XI_RawButtonRelease);
            XISetMask(mask, XI_RawKeyPress);
            XISetMask(mask, XI_RawKeyRelease);
            XIEventMask eventMask;
            eventMask.deviceid = XIAllMasterDevices;
            eventMask.mask_len = sizeof(mask);
            eventMask.mask = mask;
            XISelectEvents(display, x->root(), &eventMask, 1);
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
                    }
                }
            }
        }
        d->altMask = alt != 0 ? alt : Mod1Mask;
        d->superMask = super != 0 ? super & ~d->altMask : Mod4Mask;
        // The keys whose raw events make a poll run at once.
        for (int mod = ShiftMapIndex; mod <= Mod5MapIndex; ++mod) {
            const bool wanted = mod == ShiftMapIndex || mod == ControlMapIndex
                || ((d->altMask | d->superMask) & (1u << mod)) != 0;
            for (int k = 0; wanted && k < map->max_keypermod; ++k) {
                if (const KeyCode code = map->modifiermap[mod * map->max_keypermod + k]; code != 0) {
                    d->modifierKeycodes.insert(code);
                }
            }
        }
        XFreeModifiermap(map);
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
    drainEvents();
    return true;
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
        state.modifiers = wheel::ModifierBinding::fromX11State(mask, d->altMask, d->superMask);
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
    read->time = d->ownerTime;
    const quint64 generation = ++d->generation;

    // The offered types; GTK sets the list only once the drag reaches a
    // target, so without it every wanted type is simply asked for.
    read->owner = d->owner;
    XConnection &x = *d->x;
    readTypes(x, *read);

    int index = 0;
    for (const char *target : wantedTargets) {
        const QString name = QString::fromLatin1(target);
        if (read->typesKnown && !read->types.contains(name)) {
            continue;
        }
        // One property per conversion: two conversions into one property race.
        const QByteArray property = "OSTREL_DRAG_" + QByteArray::number(generation % 4) + '_' + QByteArray::number(index++);
        const XId propertyAtom = x.atom(property.constData());
        read->pending.insert(propertyAtom, name);
        XConvertSelection(x.display(), d->xdndSelection, x.atom(target), propertyAtom, d->window, read->time);
    }
    XFlush(x.display());

    d->read = std::move(read);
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
    d->read->timeout.start(readTimeout);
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
                d->lastEventTime = raw->time;
                if (type == XI_RawKeyPress || type == XI_RawKeyRelease) {
                    // Only whether a modifier moved; the key itself is not kept.
                    modifierMoved = modifierMoved || d->modifierKeycodes.contains(raw->detail);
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
            // The answer names the property we asked for, or None when refused.
            XId property = event.xselection.property;
            if (property == None) {
                for (auto it = read.pending.begin(); it != read.pending.end(); ++it) {
                    if (d->x->atom(it.value().toLatin1().constData()) == event.xselection.target) {
                        read.pending.erase(it);
                        break;
                    }
                }
            } else if (read.pending.contains(property)) {
                const QString target = read.pending.take(property);
                const auto value = d->x->readProperty(d->window, property, true);
                // Incremental transfers (the INCR type) are not read: no drag
                // offers that much.
                if (value && value->format == 8 && value->type != d->x->atom("INCR")) {
                    const QString mime = mimeNameFor(target);
                    if (!read.data->hasFormat(mime)) {
                        read.data->setData(mime, value->bytes);
                    }
                }
            }
            if (read.pending.isEmpty()) {
                finishRead();
            }
        }
    }
    d->x->clearError();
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
}

quint32 X11DragSensor::lastEventTime()
{
    drainEvents();
    return quint32(d->lastEventTime);
}

} // namespace ostrel::x11
