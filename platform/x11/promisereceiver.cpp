#include "promisereceiver.h"

#include "pasteboardreaders.h"
#include "xconnection.h"

#include "foundation/atomicfile.h"
#include "foundation/privatefolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSysInfo>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ostrel::x11 {

namespace {

QString directSave()
{
    return QString::fromUtf16(MimeNames::directSave);
}

QString decodeName(const QByteArray &bytes)
{
    QByteArray name = bytes;
    const qsizetype nul = name.indexOf('\0');
    if (nul >= 0) {
        name.truncate(nul);
    }
    const QString utf8 = QString::fromUtf8(name);
    // Not UTF-8 (a replacement character appeared): the XDS default, Latin-1.
    return utf8.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(name) : utf8;
}

// The drop source's window: the owner of the drag selection.
XId sourceWindow(XConnection &x)
{
    return XGetSelectionOwner(x.display(), x.atom("XdndSelection"));
}

} // namespace

bool PromiseReceiver::offersPromise(const QMimeData &drop)
{
    return drop.hasFormat(directSave());
}

QString PromiseReceiver::reducedName(const QString &promised)
{
    QString name = promised.section(u'/', -1);
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    name = name.trimmed();
    if (name.isEmpty() || name == u"." || name == u"..") {
        return {};
    }
    return name;
}

QString PromiseReceiver::makeFolder()
{
    return foundation::makePromisedFolder(QDir::tempPath());
}

QList<QUrl> PromiseReceiver::receive(const QMimeData &drop)
{
    if (!offersPromise(drop)) {
        return {};
    }
    const auto x = XConnection::open();
    if (!x) {
        return {};
    }
    const XId source = sourceWindow(*x);
    if (source == None) {
        return {};
    }
    const XId property = x->atom("XdndDirectSave0");
    const auto promised = x->readProperty(source, property, false);
    if (!promised || promised->format != 8) {
        return {};
    }
    const QString name = reducedName(decodeName(promised->bytes));
    if (name.isEmpty()) {
        return {};
    }
    const QString folder = makeFolder();
    if (folder.isEmpty()) {
        return {};
    }
    const QString path = QDir(folder).filePath(name);

    // Tell the source where to write: a file URI with this machine's name.
    QUrl target = QUrl::fromLocalFile(path);
    target.setHost(QSysInfo::machineHostName());
    const QByteArray uri = target.toEncoded();
    XChangeProperty(x->display(),
                    source,
                    property,
                    x->atom("text/plain"),
                    8,
                    PropModeReplace,
                    reinterpret_cast<const unsigned char *>(uri.constData()),
                    int(uri.size()));
    x->sync();

    // The source writes the file while it answers this conversion. The drop
    // data converts with the drop's own timestamp (Qt sources answer nothing
    // else once the drop has begun) and gives up after Qt's selection
    // time-out (5 s), so a source that never answers cannot hold the wheel.
    const QByteArray answer = drop.data(directSave());
    QList<QUrl> received;
    if (answer.startsWith('S')) {
        const QFileInfo info(path);
        if (info.isFile() && !info.isSymLink()) {
            received.append(QUrl::fromLocalFile(path));
        }
    } else if (answer.startsWith('F')) {
        // The source cannot save but can hand the data over.
        const QByteArray data = drop.data(QStringLiteral("application/octet-stream"));
        if (!data.isEmpty() && foundation::writeFileAtomically(path, data) == foundation::WriteResult::written) {
            received.append(QUrl::fromLocalFile(path));
        }
    }
    if (received.isEmpty()) {
        QFile::remove(path);
        QDir().rmdir(folder);
    }
    return received;
}

} // namespace ostrel::x11
