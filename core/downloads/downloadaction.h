#pragma once

#include "downloadkind.h"

#include "actions/fileaction.h"

#include <QList>

#include <memory>

namespace ostrel::downloads {

class DownloadClient;

// A petal of the download mode: asks the media-link service for one kind of
// media behind a dropped web link and saves what it hands back into the output
// folder (the folder chosen in Settings, else the Downloads folder). Immutable;
// `accepts` may run on any thread, `run` blocks its job thread.
class DownloadAction final : public actions::FileAction {
public:
    DownloadAction(DownloadKind kind, std::shared_ptr<const DownloadClient> client);

    DownloadKind kind() const { return m_kind; }

    QString id() const override;
    actions::ActionMode mode() const override { return actions::ActionMode::download; }
    QString titleKey() const override { return id(); }
    QString symbol() const override;
    int sortOrder() const override;
    // One web link only, and not a plain file link of a site that is no media
    // service (those are left to the download list). Subtitles and
    // transcripts are offered for YouTube links, the best video for every
    // other service, the thumbnail for links with a YouTube video id.
    bool accepts(const actions::ActionInput &input) const override;
    // The options are not read. Fails with ActionError::nothingToDo without a
    // link, with the client's errors otherwise. A single file whose download
    // is refused ("dl.fetch.fail") is asked for once more through the
    // service's proxy (not for thumbnails). Several files go into a new
    // folder named after the link's host, which is the one output.
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;

    // The base name of a link's files: its host without "www." and with "-"
    // for every ".", "download" without a host.
    static QString baseName(const QUrl &link);

private:
    DownloadKind m_kind;
    std::shared_ptr<const DownloadClient> m_client;
};

// The download mode's media petals for the action registry, one per
// DownloadKind in order, all talking through the shared client. Built anew on
// every call.
class DownloadActions final {
public:
    DownloadActions() = delete;
    static QList<actions::ActionPtr> all();
};

} // namespace ostrel::downloads
