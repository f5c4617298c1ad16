/*
 * Reads a UTF-8 notices file once, at construction, and lays it out as a fixed-size sheet with a
 * title, an introduction, the scrolling text and a Close button. The text is stored before any
 * child widget exists and is handed unchanged to the text box. The sheet does not close itself: it
 * emits a signal and leaves the rest to its owner.
 */
#include "acknowledgementsview.h"

#include "textstyle.h"

#include "localisation/l10n.h"
#include "shell/appinfo.h"
#include "ui/applanguage.h"
#include "ui/fonts.h"
#include "ui/glasscard.h"
#include "ui/glasssecondarybutton.h"
#include "ui/unbreakable.h"
#include "ui/wrappinglabel.h"

#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace ostrel::settings {

using localisation::L10n;

QString AcknowledgementsView::builtInPath()
{
    return QStringLiteral(":/ostrel/acknowledgements.txt");
}

QString AcknowledgementsView::introPath()
{
    return QStringLiteral("/usr/share/doc/<package>/copyright");
}

// The file is read and decoded as a whole, so one bad byte sequence gives an empty string rather
// than a text with replacement characters in it.
QString AcknowledgementsView::readNotices(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    // Stateless makes a sequence cut off at the end of the file count as an error; a stateful
    // decoder would hold it back and wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString is what runs the decoder, so hasError() has an answer only after
    // this line.
    QString text = decoder(bytes);
    return decoder.hasError() ? QString() : text;
}

AcknowledgementsView::AcknowledgementsView(const QString &path, QWidget *parent)
    : QWidget(parent)
    , m_text(readNotices(path))
{
    setObjectName(QStringLiteral("acknowledgements"));
    setFixedSize(620, 520);
    ui::AppLanguage::apply(this);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(22, 22, 22, 22);
    stack->setSpacing(14);
    auto *title = TextStyle::label(L10n::text(u"about.acknowledgements"), TextStyle::sheetTitle(), this);
    title->setObjectName(QStringLiteral("title"));
    stack->addWidget(title);
    // The introduction is the interface's own text, in its language and
    // direction; the notices below are the libraries' own, left to right.
    // The path in it stands whole on one line.
    auto *intro = new ui::WrappingLabel(TextStyle::callout(), this);
    intro->setText(L10n::text(u"about.acknowledgements.intro", shell::appDisplayName(), ui::unbreakable(introPath())));
    QPalette introPalette = intro->palette();
    introPalette.setColor(QPalette::WindowText, TextStyle::secondary());
    intro->setPalette(introPalette);
    intro->setObjectName(QStringLiteral("intro"));
    stack->addWidget(intro);

    auto *card = new ui::GlassCard(14, 0.06, this);
    auto *inside = new QVBoxLayout(card);
    inside->setContentsMargins(0, 0, 0, 0);
    auto *notices = new QPlainTextEdit(card);
    notices->setObjectName(QStringLiteral("notices"));
    notices->setReadOnly(true);
    // Set after setReadOnly(), which resets these flags and would drop the keyboard selection.
    notices->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    notices->setFrameShape(QFrame::NoFrame);
    // Set on the box itself, so it does not inherit the sheet's direction when the interface runs
    // right to left.
    notices->setLayoutDirection(Qt::LeftToRight);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    notices->setFont(mono);
    // The viewport's fill and the Base colour both give way, so the glass card shows through
    // behind the text.
    notices->viewport()->setAutoFillBackground(false);
    QPalette palette = notices->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, TextStyle::primary());
    notices->setPalette(palette);
    notices->document()->setDocumentMargin(14);
    notices->setPlainText(m_text);
    inside->addWidget(notices);
    stack->addWidget(card, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new ui::GlassSecondaryButton(L10n::text(u"common.close"), this);
    close->setObjectName(QStringLiteral("close"));
    connect(close, &QAbstractButton::clicked, this, &AcknowledgementsView::closeRequested);
    buttons->addWidget(close);
    stack->addLayout(buttons);
}

} // namespace ostrel::settings
