/*
 * Turns a dropped web link into saved files, with one action object for each DownloadKind. The
 * client first answers with addresses, and a second client call then downloads them: one file
 * straight into the output folder, several into a new folder of their own. Progress goes out
 * through the action context, and failures leave as exceptions. The actions built together share
 * one client, so a service address that answered one of them is tried first for the others too.
 */
#include "downloadaction.h"

#include "downloadcategory.h"
#include "downloadclient.h"
#include "downloadconfig.h"
#include "linktools.h"

#include "actions/actionerror.h"


namespace ostrel::downloads {

using actions::ActionError;
using actions::ActionResult;

DownloadAction::DownloadAction(DownloadKind kind, std::shared_ptr<const DownloadClient> client)
    : m_kind(kind)
    , m_client(std::move(client))
{
}

QString DownloadAction::id() const
{
    // The title key is this same string, so changing a kind's raw value changes its translation
    // key as well.
    return QStringLiteral("download.") + m_kind.rawValue();
}

QString DownloadAction::symbol() const
{
    switch (m_kind) {
    case DownloadKind::video:
        return QStringLiteral("play.rectangle");
    case DownloadKind::videoMax:
        return QStringLiteral("4k.tv");
    case DownloadKind::audioMP3:
        return QStringLiteral("music.note");
    case DownloadKind::audioOriginal:
        return QStringLiteral("waveform");
    case DownloadKind::subtitles:
        return QStringLiteral("captions.bubble");
    case DownloadKind::transcript:
        return QStringLiteral("text.alignleft");
    case DownloadKind::thumbnail:
        return QStringLiteral("photo");
    }
    return {};
}

int DownloadAction::sortOrder() const
{
    // Steps of ten leave room between neighbours: the third kind in allCases() gets 20.
    return 10 * int(DownloadKind::allCases().indexOf(m_kind));
}

bool DownloadAction::accepts(const actions::ActionInput &input) const
{
    if (input.count() != 1 || !input.onlyKinds({ actions::FileKind::link })) {
        return false;
    }
    const QUrl &link = input.urls().first();
    const QString service = LinkTools::serviceKey(link);
    // Both conditions must hold: /a/film.mp4 on a host without a service key is refused for every
    // kind, while the same path on a host with a key goes on to the switch.
    if (service.isEmpty() && isDirectFileLink(link)) {
        return false;
    }
    switch (m_kind) {
    case DownloadKind::subtitles:
    case DownloadKind::transcript:
        return service == u"youtube";
    case DownloadKind::videoMax:
        return service != u"youtube";
    // Being a YouTube link is not enough here, because fetch builds the thumbnail address from the
    // video id and throws without one.
    case DownloadKind::thumbnail:
        return LinkTools::youTubeID(link).has_value();
    case DownloadKind::video:
    case DownloadKind::audioMP3:
    case DownloadKind::audioOriginal:
        return true;
    }
    return false;
}

QString DownloadAction::baseName(const QUrl &link)
{
    QString host = link.host();
    if (host.isEmpty()) {
        return QStringLiteral("download");
    }
    host.remove(QStringLiteral("www."));
    host.replace(u'.', u'-');
    return host;
}

ActionResult DownloadAction::run(const actions::ActionInput &input,
                                 const actions::ActionOptions &,
                                 const actions::ActionContext &context) const
{
    if (input.urls().isEmpty()) {
        throw ActionError::nothingToDo();
    }
    const QUrl link = input.urls().first();
    const foundation::CancellationToken &cancel = context.cancellation;
    // Shows a first sign of life before the blocking service request; a single file's transfer
    // then fills 0.05 to 1.
    context.reportProgress(0.02);
    const DownloadAnswer answer = m_client->fetch(link, m_kind, false, cancel);

    const QUrl folder = context.planner.customFolder().value_or(context.planner.fallbackFolder());
    const QString base = baseName(link);

    if (const auto *file = answer.asFile()) {
        const auto progress = [&context](double p) { context.reportProgress(0.05 + 0.95 * p); };
        std::optional<DownloadError> refused;
        QUrl saved;
        try {
            saved = m_client->download(file->url, folder, file->name, base, progress, cancel);
        } catch (const DownloadError &error) {
            // A thumbnail address is made locally from the video id, so asking again with the
            // proxy flag would give the same address.
            if (error.code() != u"dl.fetch.fail" || m_kind == DownloadKind::thumbnail) {
                throw;
            }
            refused = error;
        }
        if (refused) {
            // The file server refused us; the service can fetch it through its own proxy.
            const DownloadAnswer second = m_client->fetch(link, m_kind, true, cancel);
            const auto *proxied = second.asFile();
            if (!proxied) {
                // The second answer holds no single file, so the first refusal is reported with
                // its own context.
                throw DownloadError(QStringLiteral("dl.fetch.fail"), refused->context());
            }
            saved = m_client->download(proxied->url, folder, proxied->name ? proxied->name : file->name, base,
                                       progress, cancel);
        }
        ActionResult result { { saved }, std::nullopt, {} };
        if (m_kind == DownloadKind::video && LinkTools::serviceKey(link) == u"youtube") {
            result.noteKey = QStringLiteral("download.capped");
            result.noteArgs = { QString::number(DownloadConfig::youTubeQualityCap) };
        }
        return result;
    }

    if (const auto *files = answer.asFiles()) {
        QList<QUrl> items = files->urls;
        // The audio track goes last and is numbered like the rest: three pictures and a track
        // become 01 to 04.
        if (files->audio) {
            items.append(*files->audio);
        }
        // The folder's name is reserved like a file's; the folder appears
        // under it with every file in it.
        const QUrl reserved = context.planner.uniqueURL(folder, base, QString());
        const QUrl directory = actions::writeOrRemoveFolder(reserved, [&](const QString &staged) {
            // Each item counts as an equal share whatever its size: the second of four, half done,
            // reports (1 + 0.5) / 4 = 0.375.
            const double count = double(items.size());
            for (qsizetype i = 0; i < items.size(); ++i) {
                // Numbers are padded to two digits, as in example-com-01. The name has no
                // extension, so download adds one from the reply.
                const QString itemName = base + u'-' + QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
                m_client->download(
                    items.at(i),
                    QUrl::fromLocalFile(staged),
                    itemName,
                    itemName,
                    [&context, i, count](double p) { context.reportProgress((double(i) + p) / count); },
                    cancel);
            }
        });
        return { { directory }, std::nullopt, {} };
    }

    // The answer is still a list of languages, so there is nothing to save.
    throw DownloadError(QStringLiteral("dl.no_subtitles"));
}

QList<actions::ActionPtr> DownloadActions::all()
{
    QList<actions::ActionPtr> list;
    const std::shared_ptr<const DownloadClient> client = DownloadClient::shared();
    for (const DownloadKind kind : DownloadKind::allCases()) {
        list.append(std::make_shared<DownloadAction>(kind, client));
    }
    return list;
}

} // namespace ostrel::downloads
