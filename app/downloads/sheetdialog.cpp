#include "sheetdialog.h"

#include "ui/applanguage.h"
#include "ui/glassbackdrop.h"

#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel::downloadsui {

SheetDialog::SheetDialog(int width, int spacing, QWidget *parent)
    : QDialog(parent)
{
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
    ui::GlassBackdrop::paint(painter, rect());
}

void SheetDialog::showEvent(QShowEvent *event)
{
    // QDialog makes the first push button it finds that may be a default
    // the default when it shows; a flat one (a link-like control such as
    // "Select all") is never meant for Return.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        if (button->isFlat()) {
            button->setAutoDefault(false);
            button->setDefault(false);
        }
    }
    QDialog::showEvent(event);
}

QString menuText(const QString &text)
{
    QString escaped = text;
    return escaped.replace(u'&', QStringLiteral("&&"));
}

} // namespace ostrel::downloadsui
