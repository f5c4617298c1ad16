/*
 * Builds the top-level frame around one editor's content widget and reports a request to close it.
 * The constructor sets the dark palette, lays the content out edge to edge and takes ownership of
 * it through Qt's parent link. Painting draws only the backdrop, and the content draws itself on
 * top. Closing emits a signal and deletes nothing, so the owner of the window has to free it.
 */
#include "editorwindow.h"

#include "ui/applanguage.h"
#include "ui/glassbackdrop.h"
#include "ui/palette.h"

#include <QCloseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace ostrel::editors {

namespace {

// The editors are dark whatever the desktop's colours: text, fields and
// buttons that take their colours from the palette read light on the
// backdrop. Only these roles are set; the rest (the green selection) come
// from the application.
void applyDarkPalette(QWidget &window)
{
    QPalette palette = window.palette();
    const QColor text = Qt::white;
    // Both groups get the same colours, so the editor looks the same when another window takes the
    // focus.
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        palette.setColor(group, QPalette::Window, ui::Palette::navyDeep());
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, ui::Palette::card());
        palette.setColor(group, QPalette::AlternateBase, ui::Palette::navy());
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, ui::Palette::navy());
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::PlaceholderText, ui::Palette::withOpacity(text, 0.45));
        palette.setColor(group, QPalette::ToolTipBase, ui::Palette::card());
        palette.setColor(group, QPalette::ToolTipText, text);
    }
    const QColor dimmed = ui::Palette::withOpacity(text, 0.4);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, dimmed);
    palette.setColor(QPalette::Disabled, QPalette::Text, dimmed);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, dimmed);
    palette.setColor(QPalette::Disabled, QPalette::Window, ui::Palette::navyDeep());
    palette.setColor(QPalette::Disabled, QPalette::Base, ui::Palette::card());
    window.setPalette(palette);
}

} // namespace

EditorWindow::EditorWindow(const QString &title, QWidget *content)
    : QWidget(nullptr,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::WindowMaximizeButtonHint)
    , m_content(content)
{
    setObjectName(QStringLiteral("editorWindow"));
    setWindowTitle(title);
    // Qt no longer clears the background before painting, so paintEvent has to cover the whole
    // widget.
    setAttribute(Qt::WA_NoSystemBackground);
    applyDarkPalette(*this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    content->setParent(this);
    layout->addWidget(content);
    setMinimumSize(minimumContentSize);
    resize(contentSize);
    ui::AppLanguage::apply(this);
}

EditorWindow::~EditorWindow() = default;

void EditorWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The full rect is passed even when a small part needs repainting, which keeps the backdrop
    // fitted to the window size; Qt clips the drawing to the exposed part.
    ui::GlassBackdrop::paint(painter, rect());
}

void EditorWindow::closeEvent(QCloseEvent *event)
{
    // Accepting hides the window but keeps the object, as WA_DeleteOnClose is not set.
    event->accept();
    Q_EMIT closeRequested();
}

} // namespace ostrel::editors
