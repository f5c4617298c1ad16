#include "sheetdialog.h"

#include "ui/applanguage.h"
#include "ui/glassbackdrop.h"
#include "ui/smallwindow.h"

#include <QPainter>
#include <QVBoxLayout>

namespace ostrel::downloadsui {

SheetDialog::SheetDialog(int width, int spacing, QWidget *parent)
    : QDialog(parent)
{
    ui::makeSmallWindow(*this, ui::SmallWindowKind::sheet);
    setWindowModality(Qt::WindowModal);
    setFixedWidth(width);
    ui::AppLanguage::apply(this);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(20, 20, 20, 20);
    m_column->setSpacing(spacing);
}

void SheetDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    ui::GlassBackdrop::paint(painter, rect(), ui::GlassBackdrop::Edge::visible);
}

QString menuText(const QString &text)
{
    QString escaped = text;
    return escaped.replace(u'&', QStringLiteral("&&"));
}

} // namespace ostrel::downloadsui
