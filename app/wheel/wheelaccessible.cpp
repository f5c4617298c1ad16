/*
 * Presents the wheel's petals to Qt's accessibility layer as child buttons of the view. The
 * factory makes the group for a WheelView; the group makes a petal's interface when first asked
 * for it, registers it and remembers its id. Petals hold only the petal's id and look the rest up
 * in the view's model, so titles and positions follow the model. Hit tests and screen rectangles
 * convert between view coordinates and the geometry's, whose y axis points up from the centre.
 */
#include "wheelaccessible.h"

#include "wheelmodel.h"
#include "wheelview.h"

#include <QPointer>

namespace ostrel::wheelui {

namespace {

// One petal: a button named by its title; pressing it activates the petal.
class PetalAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PetalAccessible(WheelView *view, QAccessibleInterface *parent, QString id)
        : m_view(view)
        , m_parent(parent)
        , m_id(std::move(id))
    {
    }

    // A client may keep an interface after its petal has left the model or the view is gone; it
    // then reports itself invalid.
    bool isValid() const override { return m_view && petal(); }
    QObject *object() const override { return nullptr; }
    // The raw parent pointer holds because the group deletes its petals in its destructor.
    QWindow *window() const override { return m_parent->window(); }
    QAccessibleInterface *parent() const override { return m_parent; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        const WheelModel::Petal *p = petal();
        return p && (t == QAccessible::Name || t == QAccessible::Description) ? p->title : QString();
    }
    void setText(QAccessible::Text, const QString &) override { }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override { return {}; }
    QRect rect() const override
    {
        const WheelModel::Petal *p = petal();
        if (!p || !m_view) {
            return {};
        }
        const double d = p->slot.diameter;
        // The slot's centre is relative to the view's middle, with y upwards. In a 400 by 400
        // view, a slot at (0, 100) of diameter 60 has its centre at (200, 100) and its corner at
        // (170, 70).
        const QPointF centre(m_view->width() / 2.0 + p->slot.center.x(), m_view->height() / 2.0 - p->slot.center.y());
        const QRect local = QRectF(centre - QPointF(d / 2, d / 2), QSizeF(d, d)).toRect();
        return QRect(m_view->mapToGlobal(local.topLeft()), local.size());
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: with two base classes, the action part lies at another address than
        // the object, and a void pointer cannot be adjusted later.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return { pressAction() }; }
    void doAction(const QString &name) override
    {
        if (name == pressAction() && m_view) {
            m_view->activatePetal(m_id);
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // Looked up afresh on each call, as a kept pointer could dangle once the model's list changes.
    const WheelModel::Petal *petal() const { return m_view ? m_view->model().petal(m_id) : nullptr; }

    QPointer<WheelView> m_view;
    QAccessibleInterface *m_parent;
    QString m_id;
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    // The cast below is unchecked and relies on this class name. Returning null for other objects
    // lets Qt try its other factories.
    if (className == u"ostrel::wheelui::WheelView" && object && object->isWidgetType()) {
        return new WheelAccessible(static_cast<WheelView *>(object));
    }
    return nullptr;
}

} // namespace

WheelAccessible::WheelAccessible(WheelView *view)
    : QAccessibleWidget(view, QAccessible::Grouping)
{
}

WheelAccessible::~WheelAccessible()
{
    // Registered interfaces belong to Qt's accessibility cache, so they are deleted through it by
    // id; left there, they would point to a destroyed parent.
    for (const QAccessible::Id id : std::as_const(m_petals)) {
        QAccessible::deleteAccessibleInterface(id);
    }
}

void WheelAccessible::install()
{
    QAccessible::installFactory(factory);
}

WheelView *WheelAccessible::view() const
{
    return static_cast<WheelView *>(widget());
}

int WheelAccessible::childCount() const
{
    return int(view()->model().petals().size());
}

QAccessibleInterface *WheelAccessible::child(int index) const
{
    const QList<WheelModel::Petal> &petals = view()->model().petals();
    if (index < 0 || index >= petals.size()) {
        return nullptr;
    }
    const QString &id = petals.at(index).id;
    // Reusing the registered interface gives a petal the same identity across calls, even when its
    // index changes. If Qt no longer knows the id, a new interface replaces the entry.
    auto it = m_petals.constFind(id);
    if (it != m_petals.constEnd()) {
        if (QAccessibleInterface *existing = QAccessible::accessibleInterface(it.value())) {
            return existing;
        }
    }
    auto *petal = new PetalAccessible(view(), const_cast<WheelAccessible *>(this), id);
    m_petals.insert(id, QAccessible::registerAccessibleInterface(petal));
    return petal;
}

int WheelAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child || child->parent() != this) {
        return -1;
    }
    const QList<WheelModel::Petal> &petals = view()->model().petals();
    for (qsizetype i = 0; i < petals.size(); ++i) {
        // A petal whose interface was never made yields id 0 here, which matches no registered
        // child. A child whose petal has left the model ends at -1.
        if (m_petals.value(petals.at(i).id) == QAccessible::uniqueId(const_cast<QAccessibleInterface *>(child))) {
            return int(i);
        }
    }
    return -1;
}

QAccessibleInterface *WheelAccessible::childAt(int x, int y) const
{
    const QPoint local = view()->mapFromGlobal(QPoint(x, y));
    // The reverse of the conversion in rect(): in a 400 by 400 view, the local point (200, 100)
    // becomes (0, 100).
    const QPointF relative(local.x() - view()->width() / 2.0, view()->height() / 2.0 - local.y());
    const auto index = view()->model().geometry().hitTest(relative);
    // child() checks the range, so a slot without a petal gives null.
    return index ? child(int(*index)) : nullptr;
}

} // namespace ostrel::wheelui
