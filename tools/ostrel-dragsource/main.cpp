// ostrel-dragsource [--text TEXT] [--promise NAME CONTENT] [URL...]
//
// Shows a 200x200 window at the top-left corner of the screen. A press and a
// move of the left button over it starts a drag offering the URLs (and the
// text); with --promise it offers an XDS file promise instead: the target
// names a file and the tool writes CONTENT into it.
// Prints "ready" once the window is shown, "drag" when a drag starts and
// "action ACTION" each time the target under the pointer answers with another
// action (a release before any answer drops nothing, as XDND has it) and
// "result ACTION" (the drop's action: none, copy, move or link) when it ends.

#include "x11/xconnection.h"

#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QByteArray actionName(Qt::DropAction action)
{
    return action == Qt::CopyAction ? "copy"
        : action == Qt::MoveAction  ? "move"
        : action == Qt::LinkAction  ? "link"
                                    : "none";
}

using ostrel::x11::XConnection;
using ostrel::x11::XId;

// Answers the XdndDirectSave0 conversion: writes the content to the file
// the target named in the property on our selection window.
class PromiseData final : public QMimeData {
public:
    PromiseData(XConnection &x, QByteArray content)
        : m_x(x)
        , m_content(std::move(content))
    {
    }

    // Qt writes the XdndTypeList only for more than three types, as XDND
    // allows; three more make it write one.
    QStringList formats() const override
    {
        return { QStringLiteral("XdndDirectSave0"),
                 QStringLiteral("application/x-ostrel-a"),
                 QStringLiteral("application/x-ostrel-b"),
                 QStringLiteral("application/x-ostrel-c") };
    }
    bool hasFormat(const QString &format) const override { return formats().contains(format); }

protected:
    QVariant retrieveData(const QString &format, QMetaType) const override
    {
        if (format != u"XdndDirectSave0") {
            return {};
        }
        const XId owner = XGetSelectionOwner(m_x.display(), m_x.atom("XdndSelection"));
        const auto property = m_x.readProperty(owner, m_x.atom("XdndDirectSave0"), false);
        if (!property) {
            say("promise no-target");
            return QByteArray("E");
        }
        const QUrl target = QUrl::fromEncoded(property->bytes);
        say("promise " + target.path().toUtf8());
        QFile file(target.path());
        if (!file.open(QIODevice::WriteOnly) || file.write(m_content) != m_content.size()) {
            return QByteArray("E");
        }
        return QByteArray("S");
    }

private:
    XConnection &m_x;
    QByteArray m_content;
};

class Source final : public QWidget {
public:
    Source(QList<QUrl> urls, QString text, QByteArray promiseName, QByteArray promiseContent)
        : m_urls(std::move(urls))
        , m_text(std::move(text))
        , m_promiseName(std::move(promiseName))
        , m_promiseContent(std::move(promiseContent))
        , m_x(XConnection::open())
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setGeometry(0, 0, 200, 200);
    }

protected:
    void showEvent(QShowEvent *) override
    {
        QTimer::singleShot(0, this, [] { say("ready"); });
    }

    void mousePressEvent(QMouseEvent *event) override { m_pressAt = event->position().toPoint(); }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton)
            || (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance()) {
            return;
        }
        auto *drag = new QDrag(this);
        if (!m_promiseName.isEmpty()) {
            drag->setMimeData(new PromiseData(*m_x, m_promiseContent));
            // XDS: the suggested name waits on the source window, which is
            // the drag selection's owner once the drag has started.
            QTimer::singleShot(0, this, [this] {
                const XId owner = XGetSelectionOwner(m_x->display(), m_x->atom("XdndSelection"));
                XChangeProperty(m_x->display(),
                                owner,
                                m_x->atom("XdndDirectSave0"),
                                m_x->atom("text/plain"),
                                8,
                                PropModeReplace,
                                reinterpret_cast<const unsigned char *>(m_promiseName.constData()),
                                int(m_promiseName.size()));
                XFlush(m_x->display());
            });
        } else {
            auto *data = new QMimeData;
            if (!m_urls.isEmpty()) {
                data->setUrls(m_urls);
            }
            if (!m_text.isEmpty()) {
                data->setText(m_text);
            }
            drag->setMimeData(data);
        }
        connect(drag, &QDrag::actionChanged, this, [](Qt::DropAction action) { say("action " + actionName(action)); });
        say("drag");
        say("result " + actionName(drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction)));
    }

private:
    QList<QUrl> m_urls;
    QString m_text;
    QByteArray m_promiseName;
    QByteArray m_promiseContent;
    std::unique_ptr<XConnection> m_x;
    QPoint m_pressAt;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString text;
    QByteArray promiseName;
    QByteArray promiseContent;
    QList<QUrl> urls;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == u"--text" && !args.isEmpty()) {
            text = args.takeFirst();
        } else if (arg == u"--promise" && args.size() >= 2) {
            promiseName = args.takeFirst().toUtf8();
            promiseContent = args.takeFirst().toUtf8();
        } else {
            urls.append(QUrl(arg));
        }
    }
    Source source(urls, text, promiseName, promiseContent);
    source.show();
    return app.exec();
}
