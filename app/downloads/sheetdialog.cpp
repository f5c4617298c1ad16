#include "sheetdialog.h"

#include "ui/applanguage.h"
#include "localisation/l10n.h"
#include "ui/glassbackdrop.h"
#include "ui/smallwindow.h"
#include "ui/textstyle.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel::downloadsui {

SheetDialog::SheetDialog(int width, int spacing, const char16_t *titleKey, QWidget *parent)
    : QDialog(parent)
    , m_titleKey(titleKey)
{
    ui::makeSmallWindow(*this, ui::SmallWindowKind::sheet);
    setWindowModality(Qt::WindowModal);
    setFixedWidth(width);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(20, 20, 20, 20);
    m_column->setSpacing(spacing);
    m_title = ui::TextStyle::label({}, ui::TextStyle::sheetTitle(), this);
    m_column->addWidget(m_title);
    retranslateFrame();
    fitHeight();
}

void SheetDialog::fitHeight()
{
    m_column->activate();
    const int height
        = m_column->hasHeightForWidth() ? m_column->totalHeightForWidth(width()) : m_column->totalSizeHint().height();
    if (minimumHeight() != height || maximumHeight() != height) {
        setFixedHeight(height);
    }
}

bool SheetDialog::event(QEvent *event)
{
    const bool handled = QDialog::event(event);
    // A row shown or hidden, a text of another length: the column has
    // settled at its new height.
    if (event->type() == QEvent::LayoutRequest) {
        fitHeight();
    }
    return handled;
}

void SheetDialog::retranslateFrame()
{
    ui::AppLanguage::apply(this);
    setWindowTitle(localisation::L10n::text(m_titleKey));
    m_title->setText(localisation::L10n::text(m_titleKey));
}

void SheetDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    ui::GlassBackdrop::paint(painter, rect(), ui::GlassBackdrop::Edge::visible);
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
    // Shown at its column's height, before the rows it got since its last
    // layout have settled.
    fitHeight();
    QDialog::showEvent(event);
}

} // namespace ostrel::downloadsui
