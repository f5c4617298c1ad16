/*
 * Opens a local media file for demuxing and holds the FFmpeg context until destruction. The
 * constructor checks the file, installs the cancellation callback, opens the file under the
 * whitelists and reads its stream information, in that order. A failure at the file check, the
 * open or the stream step goes through one helper, which lets a cancellation win over a read
 * error.
 */
#include "mediainput.h"

#include "avhandles.h"

#include "actions/actionerror.h"
#include "foundation/localpath.h"

#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <sys/stat.h>

extern "C" {
#include <libavutil/log.h>
}

namespace ostrel::media {

void initialiseFFmpeg()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

const char *MediaInput::demuxerWhitelist()
{
    // Movies and sounds people drop; each name matches one FFmpeg demuxer
    // ("mov" is the MP4/MOV/M4A/3GP family, "matroska" includes WebM).
    return "mov,matroska,avi,flv,mpegts,mpeg,asf,ogg,wav,w64,aiff,caf,flac,mp3,aac,ac3,eac3,amr,au,mxf";
}

MediaInput::MediaInput(const QString &path, foundation::CancellationToken cancellation)
    : m_path(QFileInfo(path).absoluteFilePath())
    , m_cancellation(std::move(cancellation))
{
    initialiseFFmpeg();
    // An interrupted FFmpeg call returns an error just as a damaged file does, so the token is
    // asked before the file is blamed.
    const auto unreadable = [this] {
        m_cancellation.throwIfCancelled();
        return actions::ActionError::cannotRead(fileName());
    };

    struct stat info {};
    // stat follows links, so a link to a regular file is accepted.
    if (::stat(foundation::LocalPath::bytes(m_path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw unreadable();
    }

    AVFormatContext *context = avformat_alloc_context();
    if (!context) {
        throw std::bad_alloc();
    }
    context->interrupt_callback.callback = &MediaInput::interrupt;
    context->interrupt_callback.opaque = this;

    Dictionary options;
    options.set("protocol_whitelist", "file");
    options.set("format_whitelist", demuxerWhitelist());
    // The "file:" prefix keeps a name such as "rtp:x.mp4" from naming a protocol.
    const QByteArray url = "file:" + foundation::LocalPath::bytes(m_path);
    // On failure FFmpeg frees the context itself.
    if (avformat_open_input(&context, url.constData(), nullptr, options.address()) < 0) {
        throw unreadable();
    }
    m_context = context;
    if (avformat_find_stream_info(m_context, nullptr) < 0) {
        // The destructor does not run for a constructor that throws, so the context must be closed
        // here.
        avformat_close_input(&m_context);
        throw unreadable();
    }
}

MediaInput::~MediaInput()
{
    avformat_close_input(&m_context);
}

QString MediaInput::fileName() const
{
    return QFileInfo(m_path).fileName();
}

int MediaInput::interrupt(void *opaque)
{
    return static_cast<const MediaInput *>(opaque)->m_cancellation.isCancelled() ? 1 : 0;
}

} // namespace ostrel::media
