/*
 * Keeps a list of files and an index into it, and shows the content of the file at that index.
 * showItems(), next() and previous() choose the index and call load(), which sets the name,
 * position and buttons at once and starts a task that reads the file. The task's outcome goes to
 * display(), which fills one of three stacked pages, brings it to the front and emits
 * contentShown(). m_task holds the current read and is discarded before another starts, so the
 * page always belongs to the latest choice.
 */
#include "previewwindow.h"

#include "ui/applanguage.h"
#include "ui/fonts.h"
#include "ui/glassbackdrop.h"
#include "ui/glasssecondarybutton.h"
#include "ui/palette.h"

#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ostrel::runner {

PreviewWindow::PreviewWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("previewWindow"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(760, 560);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto *backdrop = new ui::GlassBackdrop(this);
    root->addWidget(backdrop);
    auto *layout = new QVBoxLayout(backdrop);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);

    auto *bar = new QHBoxLayout;
    m_name = new QLabel(backdrop);
    m_name->setFont(ui::systemFont(13, QFont::DemiBold));
    // With Qt's automatic format a file called "<b>a</b>.txt" would be drawn as rich text in this
    // label instead of by its literal name.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setObjectName(QStringLiteral("name"));
    bar->addWidget(m_name, 1);
    auto *previousButton = new ui::GlassSecondaryButton(QString(), backdrop);
    previousButton->setSymbol(QStringLiteral("chevron.left"));
    previousButton->setObjectName(QStringLiteral("previous"));
    m_position = new QLabel(backdrop);
    m_position->setFont(ui::systemFont(11));
    auto *nextButton = new ui::GlassSecondaryButton(QString(), backdrop);
    nextButton->setSymbol(QStringLiteral("chevron.right"));
    nextButton->setObjectName(QStringLiteral("next"));
    bar->addWidget(previousButton);
    bar->addWidget(m_position);
    bar->addWidget(nextButton);
    layout->addLayout(bar);
    m_previousButton = previousButton;
    m_nextButton = nextButton;
    connect(previousButton, &QAbstractButton::clicked, this, &PreviewWindow::previous);
    connect(nextButton, &QAbstractButton::clicked, this, &PreviewWindow::next);

    m_pages = new QStackedWidget(backdrop);
    m_picture = new QLabel(m_pages);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setObjectName(QStringLiteral("picture"));
    m_text = new QPlainTextEdit(m_pages);
    m_text->setReadOnly(true);
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setFont(QFont(QStringLiteral("monospace"), 10));
    m_placeholder = new QLabel(m_pages);
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setFont(ui::systemFont(15, QFont::DemiBold));
    m_placeholder->setObjectName(QStringLiteral("placeholder"));
    m_pages->addWidget(m_picture);
    m_pages->addWidget(m_text);
    m_pages->addWidget(m_placeholder);
    layout->addWidget(m_pages, 1);

    // Set on the window so that the labels inherit it. The text page is not affected: an editor
    // draws with the Text role, not WindowText.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
}

PreviewWindow::~PreviewWindow()
{
    // The task's callback uses `this`, so it must be dropped while the widgets still exist.
    m_task.discard();
}

void PreviewWindow::showItems(const QList<QUrl> &items)
{
    m_items = items;
    m_index = 0;
    ui::AppLanguage::apply(this);
    // Only a hidden window is placed; one already open stays where the user put it.
    if (!isVisible()) {
        if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()) ? QGuiApplication::screenAt(QCursor::pos())
                                                                         : QGuiApplication::primaryScreen()) {
            // Centres the window on the usable area: 760 by 560 in an area of 1920 by 1040 at the
            // origin puts the top left corner at (580, 240).
            QRect frame(QPoint(), size());
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    load();
    show();
    raise();
}

void PreviewWindow::next()
{
    // Stops at the last file without wrapping: with three items and index 2, 3 < 3 is false and
    // nothing is reloaded.
    if (m_index + 1 < m_items.size()) {
        ++m_index;
        load();
    }
}

void PreviewWindow::previous()
{
    if (m_index > 0) {
        --m_index;
        load();
    }
}

void PreviewWindow::load()
{
    // Comes first, so that a slow read of the file before cannot arrive later and replace the
    // newer one.
    m_task.discard();
    // Index 0 is out of range in an empty list, so at() below must not be reached.
    if (m_items.isEmpty()) {
        return;
    }
    // A copy, because the worker reads it while showItems() may be replacing m_items.
    const QUrl item = m_items.at(m_index);
    const QString name = QFileInfo(item.toLocalFile()).fileName();
    setWindowTitle(name);
    m_name->setText(name);
    m_position->setText(QStringLiteral("%1 / %2").arg(m_index + 1).arg(m_items.size()));
    const bool several = m_items.size() > 1;
    m_position->setVisible(several);
    m_previousButton->setVisible(several);
    m_nextButton->setVisible(several);
    m_previousButton->setEnabled(m_index > 0);
    m_nextButton->setEnabled(m_index + 1 < m_items.size());
    m_loading = true;
    m_task = foundation::runTask<PreviewContent>(
        this,
        [item](const foundation::TaskControl &control) {
            return PreviewContent::load(item, pictureBounds, control.cancellation);
        },
        {},
        [this](foundation::TaskOutcome<PreviewContent> outcome) {
            // An outcome without a value becomes a default PreviewContent, whose kind is `none`,
            // so a failed read ends on the placeholder page.
            display(outcome.hasValue() ? outcome.value() : PreviewContent {});
        });
}

void PreviewWindow::display(const PreviewContent &content)
{
    m_loading = false;
    m_kind = content.kind;
    switch (content.kind) {
    case PreviewContent::Kind::picture:
        // The worker delivers a QImage because a QPixmap belongs to the GUI thread; the conversion
        // is therefore done here.
        m_picture->setPixmap(QPixmap::fromImage(content.picture));
        m_pages->setCurrentWidget(m_picture);
        break;
    case PreviewContent::Kind::text:
        m_text->setPlainText(content.text);
        m_pages->setCurrentWidget(m_text);
        break;
    case PreviewContent::Kind::none:
        m_placeholder->setText(m_name->text());
        m_pages->setCurrentWidget(m_placeholder);
        break;
    }
    // Emitted last, so that a listener already finds isLoading() false and shownKind() up to date.
    Q_EMIT contentShown();
}

} // namespace ostrel::runner
