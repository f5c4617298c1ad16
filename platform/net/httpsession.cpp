#include "httpsession.h"

#include "curlhandles.h"
#include "foundation/cancellation.h"
#include "hostconnectionlimit.h"
#include "httperror.h"
#include "useragent.h"

#include <algorithm>
#include <array>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

namespace ostrel::net
{
namespace
{

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr long maxRedirects = 16;
// Idle handle pairs kept for reuse (each keeps its own idle connections).
constexpr std::size_t maxIdleHandles = 16;
// The longest one wait for network activity lasts before the loop looks at
// its clocks again; cancellation wakes it at once regardless.
constexpr milliseconds longestPoll(1000);
constexpr long receiveBufferSize = 128 * 1024;

// One easy handle with the multi handle that drives it. A multi handle of its
// own lets a transfer be woken from another thread (cancellation) and keeps
// the connections of earlier transfers for reuse.
struct Handles {
    CurlEasy easy;
    CurlMulti multi;
};

QString hostKey(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == u"https" ? 443 : 80);
    return scheme + u"://" + url.host().toLower() + u':' + QString::number(port);
}

qint64 contentLengthOf(const QList<QPair<QByteArray, QByteArray>> &headers)
{
    for (const auto &[name, value] : headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const qint64 length = value.trimmed().toLongLong(&ok);
            return ok && length >= 0 ? length : -1;
        }
    }
    return -1;
}

// The state of one running transfer, shared with curl's callbacks (which run
// on the transferring thread, inside curl_multi_perform or curl_easy_pause).
struct Transfer {
    CURL *easy = nullptr;
    const HttpReceiver *receiver = nullptr;
    const HttpSession::Throttle *throttle = nullptr;
    const foundation::CancellationToken *cancel = nullptr;
    bool followRedirects = true;

    // The status of the answer whose headers are arriving.
    int currentStatus = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    HttpResponse response;
    bool headDelivered = false;
    // The receiver asked to stop: the transfer ends without an error.
    bool stoppedByReceiver = false;
    std::exception_ptr receiverError;

    Clock::time_point lastActivity = Clock::now();
    // Chunks went to the receiver since it was last told of a pause.
    bool quietOwed = false;
    // Set by the throttle: no data is taken before this moment.
    std::optional<Clock::time_point> pauseUntil;
    bool paused = false;

    HttpResponse makeResponse() const
    {
        HttpResponse head;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        head.status = static_cast<int>(status);
        const char *effective = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
        head.url = effective ? QUrl::fromEncoded(QByteArray(effective)) : QUrl();
        head.headers = headers;
        head.expectedContentLength = contentLengthOf(headers);
        return head;
    }

    // Whether the answer whose head just ended is the last one: not an
    // interim 1xx, and not a redirect that curl is about to follow.
    bool isFinal() const
    {
        if (currentStatus >= 100 && currentStatus < 200) {
            return false;
        }
        const bool redirect = currentStatus == 301 || currentStatus == 302 || currentStatus == 303
            || currentStatus == 307 || currentStatus == 308;
        const bool hasLocation = std::any_of(headers.cbegin(), headers.cend(), [](const auto &h) {
            return h.first.compare("Location", Qt::CaseInsensitive) == 0;
        });
        return !(followRedirects && redirect && hasLocation);
    }

    // False when the receiver declined the answer or threw.
    bool deliverHead()
    {
        if (headDelivered) {
            return true;
        }
        headDelivered = true;
        response = makeResponse();
        try {
            if (receiver->onResponse && !receiver->onResponse(response)) {
                stoppedByReceiver = true;
                return false;
            }
        } catch (...) {
            receiverError = std::current_exception();
            return false;
        }
        return true;
    }

    static size_t onHeader(char *buffer, size_t size, size_t count, void *user)
    {
        auto *self = static_cast<Transfer *>(user);
        const size_t length = size * count;
        self->lastActivity = Clock::now();
        const QByteArray line = QByteArray(buffer, static_cast<qsizetype>(length)).trimmed();
        if (line.startsWith("HTTP/")) {
            // A new answer begins (a redirect's target, or the answer after
            // "100 Continue"): only the final answer's headers are kept.
            self->headers.clear();
            self->currentStatus = line.split(' ').value(1).toInt();
        } else if (line.isEmpty()) {
            // The end of a head. The final answer's goes to the receiver now,
            // so it can decline before any body arrives (or none ever does).
            if (self->isFinal() && !self->deliverHead()) {
                return 0;
            }
        } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
            self->headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
        }
        return length;
    }

    static size_t onBody(char *data, size_t size, size_t count, void *user)
    {
        auto *self = static_cast<Transfer *>(user);
        const size_t length = size * count;
        const auto now = Clock::now();
        if (self->pauseUntil && now < *self->pauseUntil) {
            // curl keeps this chunk and hands it over again after the pause.
            self->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        self->lastActivity = now;
        if (!self->deliverHead()) {
            return 0;
        }
        try {
            if (self->receiver->onData
                && !self->receiver->onData(QByteArrayView(data, static_cast<qsizetype>(length)))) {
                self->stoppedByReceiver = true;
                return 0;
            }
            self->quietOwed = self->receiver->onQuiet != nullptr;
            if (*self->throttle) {
                const milliseconds wait = (*self->throttle)(static_cast<qint64>(length));
                if (wait > milliseconds::zero()) {
                    self->pauseUntil = Clock::now() + wait;
                }
            }
        } catch (...) {
            self->receiverError = std::current_exception();
            return 0;
        }
        return length;
    }

    static int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        // A non-zero answer aborts the transfer inside curl at once.
        return static_cast<Transfer *>(user)->cancel->isCancelled() ? 1 : 0;
    }
};

} // namespace

struct HttpSession::Private {
    explicit Private(Options opts)
        : options(std::move(opts))
        , limit(options.maxConnectionsPerHost)
    {
        ensureCurlInitialised();
        if (options.userAgent.isEmpty()) {
            options.userAgent = userAgent();
        }
        userAgentText = options.userAgent.toUtf8();
        // Name look-ups and TLS sessions are shared by all transfers of the
        // session; curl asks for the locks through these callbacks, so the
        // lock and unlock pairs are curl's, not ours.
        share.reset(curl_share_init());
        if (share) {
            curl_share_setopt(share.get(), CURLSHOPT_LOCKFUNC, &Private::lockShare);
            curl_share_setopt(share.get(), CURLSHOPT_UNLOCKFUNC, &Private::unlockShare);
            curl_share_setopt(share.get(), CURLSHOPT_USERDATA, this);
            curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
            curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        }
    }

    ~Private()
    {
        // The handles refer to the share: they go first.
        idle.clear();
    }

    static void lockShare(CURL *, curl_lock_data data, curl_lock_access, void *user)
    {
        static_cast<Private *>(user)->shareLocks.at(static_cast<std::size_t>(data)).lock();
    }

    static void unlockShare(CURL *, curl_lock_data data, void *user)
    {
        static_cast<Private *>(user)->shareLocks.at(static_cast<std::size_t>(data)).unlock();
    }

    std::unique_ptr<Handles> takeHandles()
    {
        {
            const std::lock_guard lock(idleMutex);
            if (!idle.empty()) {
                auto handles = std::move(idle.back());
                idle.pop_back();
                return handles;
            }
        }
        auto handles = std::make_unique<Handles>();
        handles->easy.reset(curl_easy_init());
        handles->multi.reset(curl_multi_init());
        if (!handles->easy || !handles->multi) {
            throw HttpError::fromCurlCode(CURLE_OUT_OF_MEMORY);
        }
        return handles;
    }

    void giveBack(std::unique_ptr<Handles> handles)
    {
        const std::lock_guard lock(idleMutex);
        if (idle.size() < maxIdleHandles) {
            idle.push_back(std::move(handles));
        }
    }

    Options options;
    QByteArray userAgentText;
    HostConnectionLimit limit;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> shareLocks;
    CurlShare share;
    std::mutex idleMutex;
    std::vector<std::unique_ptr<Handles>> idle;
};

HttpSession::HttpSession()
    : HttpSession(Options {})
{
}

HttpSession::HttpSession(Options options)
    : d(std::make_unique<Private>(std::move(options)))
{
}

HttpSession::~HttpSession() = default;

const HttpSession::Options &HttpSession::options() const
{
    return d->options;
}

HttpResponse HttpSession::send(
    const HttpRequest &request, const HttpReceiver &receiver, const foundation::CancellationToken &cancel) const
{
    const QString scheme = request.url.scheme().toLower();
    if (!request.url.isValid() || request.url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        throw HttpError(HttpError::Kind::unsupportedURL, CURLE_UNSUPPORTED_PROTOCOL);
    }
    if (cancel.isCancelled()) {
        throw HttpError::cancelled();
    }
    const auto slot = d->limit.acquire(hostKey(request.url), cancel);
    if (!slot) {
        throw HttpError::cancelled();
    }

    std::unique_ptr<Handles> handles = d->takeHandles();
    CURL *easy = handles->easy.get();
    CURLM *multi = handles->multi.get();
    curl_easy_reset(easy);

    const milliseconds timeout = std::max(milliseconds(1), request.timeout.value_or(d->options.requestTimeout));
    Transfer transfer;
    transfer.easy = easy;
    transfer.receiver = &receiver;
    transfer.throttle = &d->options.throttle;
    transfer.cancel = &cancel;
    transfer.followRedirects = request.followRedirects;

    CurlSlist headerList;
    const auto appendHeader = [&](const QByteArray &line) {
        curl_slist *grown = curl_slist_append(headerList.get(), line.constData());
        if (!grown) {
            throw HttpError::fromCurlCode(CURLE_OUT_OF_MEMORY);
        }
        (void)headerList.release();
        headerList.reset(grown);
    };
    for (const auto &[name, value] : request.headers) {
        // "Name;" is curl's way of sending a header with an empty value.
        appendHeader(value.isEmpty() ? QByteArray(name + ';') : QByteArray(name + ": " + value));
    }
    if (request.method == HttpMethod::post && !request.header("Expect")) {
        appendHeader("Expect:");
    }

    std::array<char, CURL_ERROR_SIZE> errorText {};
    const QByteArray address = request.url.toEncoded();
    curl_easy_setopt(easy, CURLOPT_URL, address.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, maxRedirects);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, d->userAgentText.constData());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Larger reads mean fewer calls into the receiver for big bodies.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, receiveBufferSize);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText.data());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    if (d->share) {
        curl_easy_setopt(easy, CURLOPT_SHARE, d->share.get());
    }
    switch (request.method) {
    case HttpMethod::get:
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        break;
    case HttpMethod::head:
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        break;
    case HttpMethod::post:
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.constData());
        break;
    }

    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        throw HttpError::fromCurlCode(CURLE_FAILED_INIT);
    }
    bool cancelled = false;
    bool timedOut = false;
    CURLcode result = CURLE_OK;
    bool finished = false;
    {
        // Wakes the poll below from the cancelling thread. The registration
        // ends (waiting for a running handler) before the handles are reused.
        const auto wake = cancel.onCancel([multi] { curl_multi_wakeup(multi); });
        transfer.lastActivity = Clock::now();
        for (;;) {
            int running = 0;
            const CURLMcode step = curl_multi_perform(multi, &running);
            if (step != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                finished = true;
                break;
            }
            if (transfer.receiverError || transfer.stoppedByReceiver) {
                break;
            }
            if (cancel.isCancelled()) {
                cancelled = true;
                break;
            }
            if (running == 0) {
                int left = 0;
                while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
                    if (message->msg == CURLMSG_DONE) {
                        result = message->data.result;
                        finished = true;
                    }
                }
                break;
            }
            auto now = Clock::now();
            if (transfer.pauseUntil && now >= *transfer.pauseUntil) {
                transfer.pauseUntil.reset();
                if (transfer.paused) {
                    transfer.paused = false;
                    transfer.lastActivity = now;
                    // May hand over the chunk kept back at once.
                    curl_easy_pause(easy, CURLPAUSE_CONT);
                    continue;
                }
            } else if (transfer.pauseUntil && !transfer.paused) {
                transfer.paused = true;
                curl_easy_pause(easy, CURLPAUSE_RECV);
            }
            milliseconds wait;
            if (transfer.paused) {
                wait = std::chrono::ceil<milliseconds>(*transfer.pauseUntil - now);
            } else {
                const auto idle = std::chrono::duration_cast<milliseconds>(now - transfer.lastActivity);
                if (idle >= timeout) {
                    timedOut = true;
                    break;
                }
                wait = timeout - idle;
                if (transfer.quietOwed) {
                    wait = std::min(wait, std::max(milliseconds::zero(), quietAfter - idle));
                }
            }
            // A pause of the body, or a speed limit holding it back: the
            // receiver passes on what it gathered.
            if (transfer.quietOwed && (transfer.paused || now - transfer.lastActivity >= quietAfter)) {
                transfer.quietOwed = false;
                try {
                    receiver.onQuiet();
                } catch (...) {
                    transfer.receiverError = std::current_exception();
                    break;
                }
                continue;
            }
            wait = std::clamp(wait, milliseconds(1), longestPoll);
            curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
        }
    }
    curl_multi_remove_handle(multi, easy);
    // The request's strings and the header list are not needed after this.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    d->giveBack(std::move(handles));

    if (transfer.receiverError) {
        std::rethrow_exception(transfer.receiverError);
    }
    if (transfer.stoppedByReceiver) {
        return transfer.response;
    }
    if (cancelled || (result == CURLE_ABORTED_BY_CALLBACK && cancel.isCancelled())) {
        throw HttpError::cancelled();
    }
    if (timedOut) {
        throw HttpError(HttpError::Kind::timedOut, CURLE_OPERATION_TIMEDOUT);
    }
    if (!finished) {
        throw HttpError::fromCurlCode(CURLE_FAILED_INIT);
    }
    if (result != CURLE_OK) {
        throw HttpError::fromCurlCode(result, QString::fromUtf8(errorText.data()));
    }
    // An answer without a body reaches its receiver here.
    if (!transfer.deliverHead() && transfer.receiverError) {
        std::rethrow_exception(transfer.receiverError);
    }
    return transfer.response;
}

HttpReply HttpSession::fetch(
    const HttpRequest &request, const foundation::CancellationToken &cancel, qint64 maxBodyBytes) const
{
    HttpReply reply;
    bool tooLong = false;
    HttpReceiver receiver;
    receiver.onData = [&](QByteArrayView chunk) {
        if (reply.body.size() + chunk.size() > maxBodyBytes) {
            tooLong = true;
            return false;
        }
        reply.body.append(chunk);
        return true;
    };
    reply.response = send(request, receiver, cancel);
    if (tooLong) {
        throw HttpError::fromCurlCode(CURLE_FILESIZE_EXCEEDED);
    }
    return reply;
}

} // namespace ostrel::net
