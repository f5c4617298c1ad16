#include "builtinactions.h"

#include "actions/actionregistry.h"

#include <QByteArray>
#include <QLoggingCategory>

#include <dlfcn.h>

namespace ostrel::catalogue {

using actions::ActionFamily;
using actions::ActionPtr;

namespace {

Q_LOGGING_CATEGORY(lcCatalogue, "ostrel.catalogue")

// Each list lives in a library of its own, opened the first time one of its
// actions is needed, so a process maps only the engines it uses. The entry is
// an `extern "C"` function filling the list.
struct FamilyRow {
    const char *library;
    const char *entry;
    QStringList idPrefixes;
};

const QList<FamilyRow> &familyRows()
{
    static const QList<FamilyRow> rows {
        { "libostrel_family_image.so", "ostrel_family_image", { QStringLiteral("convert.image.") } },
        { "libostrel_family_pdf.so", "ostrel_family_pdf", { QStringLiteral("convert.pdf.") } },
        { "libostrel_family_documents.so", "ostrel_family_documents", { QStringLiteral("convert.document.") } },
        { "libostrel_family_tools.so",
          "ostrel_family_tools",
          { QStringLiteral("tools.compress"),
            QStringLiteral("share.compress"),
            QStringLiteral("tools.image."),
            QStringLiteral("tools.metadata."),
            QStringLiteral("tools.ocr."),
            QStringLiteral("tools.pdf."),
            QStringLiteral("tools.any.checksum"),
            QStringLiteral("tools.any.rename") } },
        { "libostrel_family_audio.so",
          "ostrel_family_audio",
          { QStringLiteral("convert.audio."), QStringLiteral("tools.audio.") } },
        { "libostrel_family_video.so",
          "ostrel_family_video",
          { QStringLiteral("convert.video."), QStringLiteral("tools.video.") } },
        { "libostrel_family_downloads.so", "ostrel_family_downloads", { QStringLiteral("download.") } },
        { "libostrel_family_documents.so",
          "ostrel_family_general",
          { QStringLiteral("tools.any.zip"), QStringLiteral("tools.archive.") } },
    };
    return rows;
}

// The folder this library was loaded from; the family libraries sit beside it.
QByteArray ownFolder()
{
    Dl_info info {};
    if (::dladdr(reinterpret_cast<const void *>(&familyRows), &info) == 0 || !info.dli_fname) {
        return QByteArray(".");
    }
    QByteArray path(info.dli_fname);
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : path.left(slash);
}

using FamilyEntry = void (*)(QList<ActionPtr> &);

// A family's actions, made anew. A library that cannot be opened (a broken
// installation) gives none and says why in the log; the other lists still work.
QList<ActionPtr> makeFamily(const FamilyRow &row)
{
    static const QByteArray folder = ownFolder();
    const QByteArray path = folder + '/' + row.library;
    // Never closed: its actions may outlive any registry.
    void *handle = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        qCCritical(lcCatalogue, "cannot open the action library %s: %s", path.constData(), ::dlerror());
        return {};
    }
    const auto entry = reinterpret_cast<FamilyEntry>(::dlsym(handle, row.entry));
    if (!entry) {
        qCCritical(lcCatalogue, "the action library %s has no %s", path.constData(), row.entry);
        return {};
    }
    QList<ActionPtr> actions;
    entry(actions);
    return actions;
}

} // namespace

QList<ActionFamily> BuiltInActions::families()
{
    QList<ActionFamily> families;
    for (const FamilyRow &row : familyRows()) {
        families.append(ActionFamily { row.idPrefixes, [&row] { return makeFamily(row); } });
    }
    return families;
}

QList<ActionPtr> BuiltInActions::all()
{
    QList<ActionPtr> list;
    for (const FamilyRow &row : familyRows()) {
        list += makeFamily(row);
    }
    return list;
}

} // namespace ostrel::catalogue

namespace ostrel::actions {

ActionRegistry &ActionRegistry::shared()
{
    static ActionRegistry registry(ActionRegistry::Lazily::fromFamilies, catalogue::BuiltInActions::families());
    return registry;
}

} // namespace ostrel::actions
