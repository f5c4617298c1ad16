#include "loopbackserver.h"

#include <QMap>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ostrel::test
{
namespace
{

// Owns one descriptor.
class Fd final
{
public:
    explicit Fd(int fd = -1)
        : m_fd(fd)
    {
    }
    // The source is left with -1, which reset() treats as nothing to close, so exactly one object
    // closes the descriptor.
    Fd(Fd &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    Fd &operator=(Fd &&other) noexcept
    {
        if (this != &other) {
            reset(std::exchange(other.m_fd, -1));
        }
        return *this;
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    // Gives up ownership without closing; the caller must close the descriptor or wrap it in
    // another Fd.
    int release() { return std::exchange(m_fd, -1); }
    // Closes the descriptor held so far before taking the new one; without an argument it just
    // closes.
    void reset(int fd = -1)
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd;
};

const char *reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 404:
        return "Not Found";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// "bytes=a-b", "bytes=a-" or "bytes=-n" against a body of `size` bytes: the
// inclusive range, or none when it cannot be met. `valid` is false for a
// header we do not understand (which is then ignored).
std::optional<std::pair<qint64, qint64>> parseRange(const QByteArray &value, qint64 size, bool &valid)
{
    // Stays false for another unit or a list of several ranges, so answer() then sends the whole
    // body with status 200.
    valid = false;
    if (!value.startsWith("bytes=") || value.contains(',')) {
        return std::nullopt;
    }
    const QByteArray spec = value.mid(6).trimmed();
    const qsizetype dash = spec.indexOf('-');
    if (dash < 0) {
        return std::nullopt;
    }
    const QByteArray first = spec.left(dash);
    const QByteArray last = spec.mid(dash + 1);
    bool okFirst = false;
    bool okLast = false;
    valid = true;
    // The suffix form counts from the end: of 10 bytes, "bytes=-3" gives 7 to 9, and "bytes=-20"
    // is clamped to 0 to 9. An empty body has no last bytes, so it yields no range.
    if (first.isEmpty()) {
        const qint64 suffix = last.toLongLong(&okLast);
        if (!okLast || suffix <= 0 || size == 0) {
            return std::nullopt;
        }
        return std::pair { std::max<qint64>(0, size - suffix), size - 1 };
    }
    const qint64 from = first.toLongLong(&okFirst);
    // An open end runs to the last byte: of 10 bytes, "bytes=4-" gives 4 to 9. okLast stays false
    // in that case, which is why the check below looks at it only when an end was written.
    qint64 to = last.isEmpty() ? size - 1 : last.toLongLong(&okLast);
    if (!okFirst || (!last.isEmpty() && !okLast)) {
        valid = false;
        return std::nullopt;
    }
    // `valid` is still true here, which is how the caller tells a range it must refuse with 416
    // from a header it ignores. With 10 bytes, "bytes=10-" ends up here.
    if (from >= size || to < from) {
        return std::nullopt;
    }
    // An end beyond the body is cut back rather than refused: "bytes=2-50" of 10 bytes gives 2 to
    // 9.
    return std::pair { from, std::min(to, size - 1) };
}

} // namespace

// Handlers are looked up and requests counted by this value, so "/a?x=1" and "/a" reach the same
// handler.
QByteArray LoopbackServer::Request::path() const
{
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

// Names compare without regard to case, and the first of several equal names wins.
std::optional<QByteArray> LoopbackServer::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

LoopbackServer::Reply::Reply(QByteArray content, int code)
    : status(code)
    , body(std::move(content))
{
}

LoopbackServer::Reply LoopbackServer::Reply::redirect(const QByteArray &location, int code)
{
    Reply reply({}, code);
    // answer() looks at a Range header only when the status is 200 and this flag is set.
    reply.honourRanges = false;
    return reply.withHeader("Location", location);
}

LoopbackServer::Reply &LoopbackServer::Reply::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append({ name, value });
    return *this;
}

struct LoopbackServer::Private {
    Fd listener;
    // Set in the constructor before the acceptor starts and not changed later, so it is read
    // without the mutex.
    quint16 port = 0;
    // Written once at shut-down and never read: every poll sees it readable.
    Fd wakeRead, wakeWrite;
    // Written once by releaseHeld(), likewise.
    Fd releaseRead, releaseWrite;

    // Guards the handlers, the requests and the four counters below.
    mutable std::mutex mutex;
    QMap<QByteArray, Handler> handlers;
    QList<Request> requests;
    int held = 0;
    int active = 0;
    int peak = 0;
    int connections = 0;
    // Only the acceptor adds to this, and the destructor joins the entries after the acceptor has
    // ended. Threads whose connection is over stay here until then.
    std::vector<std::thread> threads;
    std::thread acceptor;

    // Waits until `fd` is readable (true) or the server shuts down (false).
    // With `release`, a release also ends the wait (true).
    bool waitReadable(int fd, int timeoutMs = -1, bool *released = nullptr)
    {
        pollfd fds[3] = { { fd, POLLIN, 0 }, { wakeRead.get(), POLLIN, 0 }, { releaseRead.get(), POLLIN, 0 } };
        const nfds_t count = released ? 3 : 2;
        for (;;) {
            const int ready = ::poll(fds, count, timeoutMs);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            // Shut-down is tested first, so it wins when the socket or the release pipe is ready
            // at the same moment.
            if (fds[1].revents) {
                return false;
            }
            if (released && fds[2].revents) {
                *released = true;
                return true;
            }
            // A time-out (0) and a poll error (negative) both count as not readable. A closed peer
            // counts as readable, and the recv() that follows finds out.
            return ready > 0;
        }
    }

    // send() may take only part of the data, so this loops until everything is handed over.
    // MSG_NOSIGNAL turns writing to a closed connection into an error return; otherwise SIGPIPE
    // would end the whole test process by default.
    bool sendAll(int fd, const char *data, qint64 size)
    {
        while (size > 0) {
            const ssize_t sent = ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) {
                continue;
            }
            if (sent <= 0) {
                return false;
            }
            data += sent;
            size -= sent;
        }
        return true;
    }

    // Reads one request from `buffer` plus the socket; false when the peer
    // closed or the server shuts down.
    bool readRequest(int fd, QByteArray &buffer, Request &request)
    {
        // `buffer` outlives the call: bytes received past the end of this request stay in it and
        // are the start of the next one.
        qsizetype end = -1;
        while ((end = buffer.indexOf("\r\n\r\n")) < 0) {
            // Headers that have not ended after more than 1 MiB end the connection, which bounds
            // what a peer can make the buffer hold.
            if (buffer.size() > 1024 * 1024 || !readMore(fd, buffer)) {
                return false;
            }
        }
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes below.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.remove(0, end + 4);
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        if (first.size() < 2) {
            return false;
        }
        request.method = first.at(0);
        request.target = first.at(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0) {
                request.headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
            }
        }
        // A missing or unreadable length counts as 0, that is, no body.
        const qint64 length = request.header("Content-Length").value_or("0").toLongLong();
        while (buffer.size() < length) {
            if (!readMore(fd, buffer)) {
                return false;
            }
        }
        request.body = buffer.left(length);
        buffer.remove(0, length);
        return true;
    }

    bool readMore(int fd, QByteArray &buffer)
    {
        if (!waitReadable(fd)) {
            return false;
        }
        char chunk[16384];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        // Zero means the peer closed its side, a negative value an error; both end the connection.
        if (got <= 0) {
            return false;
        }
        buffer.append(chunk, got);
        return true;
    }

    // The request is logged before its handler runs, so requests() also shows those that are still
    // being answered and those that end in 404.
    Reply replyFor(const Request &request)
    {
        Handler handler;
        {
            const std::lock_guard lock(mutex);
            requests.append(request);
            // The handler is copied out and called after the lock is gone. It may therefore call
            // back into the server without a deadlock, but several connections may run the same
            // handler at once, so state it captures needs its own protection.
            handler = handlers.value(request.path());
        }
        return handler ? handler(request) : Reply("not found", 404);
    }

    // A range is served only while the request's "If-Range" (when it has
    // one) names the reply's version: its strong ETag, or its Last-Modified
    // date. Otherwise the whole body goes out, as HTTP has it.
    static bool ifRangeHolds(const Request &request, const Reply &reply)
    {
        const auto asked = request.header("If-Range");
        if (!asked) {
            return true;
        }
        const auto own = [&](const QByteArray &name) -> std::optional<QByteArray> {
            for (const auto &[key, value] : reply.headers) {
                if (key.compare(name, Qt::CaseInsensitive) == 0) {
                    return value;
                }
            }
            return std::nullopt;
        };
        // A quote or "W/" marks an entity tag, anything else a date. Weak tags on either side do
        // not match, since they do not promise identical bytes, and pieces of two differing bodies
        // must not be joined.
        if (asked->startsWith('"') || asked->startsWith("W/")) {
            const auto tag = own("ETag");
            return tag && !tag->startsWith("W/") && *tag == *asked;
        }
        // Compares the text exactly, not the moment it names. A reply without Last-Modified gives
        // an empty optional, which differs from the value asked for.
        return own("Last-Modified") == asked;
    }

    // Sends one answer; false when the connection must close afterwards.
    bool answer(int fd, const Request &request, const Reply &reply)
    {
        int status = reply.status;
        // A view of the reply's bytes: a range is sent from where it lies,
        // never copied (a big body served to many connections at once).
        QByteArrayView body(reply.body);
        Headers headers;
        const qint64 size = body.size();
        // Range support is announced on such replies even when the request asks for no range.
        if (reply.status == 200 && reply.honourRanges) {
            headers.append({ QByteArray("Accept-Ranges"), QByteArray("bytes") });
            if (const auto range = request.header("Range"); range && ifRangeHolds(request, reply)) {
                bool valid = false;
                if (const auto span = parseRange(*range, size, valid)) {
                    status = 206;
                    // The span is inclusive, hence the + 1: for "bytes=2-4" of 10 bytes this takes
                    // 3 bytes from offset 2, and the header reads "bytes 2-4/10". `size` still
                    // holds the full length, although `body` is now shorter.
                    body = body.sliced(span->first, span->second - span->first + 1);
                    headers.append({ "Content-Range",
                        "bytes " + QByteArray::number(span->first) + '-' + QByteArray::number(span->second) + '/'
                            + QByteArray::number(size) });
                } else if (valid) {
                    // The refusal carries no body but names the full size, so the client can ask
                    // again with a range that fits.
                    status = 416;
                    body = {};
                    headers.append({ "Content-Range", "bytes */" + QByteArray::number(size) });
                }
            }
        }
        // With neither a length nor chunks, closing is the only way the client learns where the
        // body ends. A reply with dropAfter closes too, even when its limit lies beyond the end of
        // the body.
        const bool closeAfter = (!reply.sendLength && !reply.chunked) || reply.dropAfter.has_value()
            || request.header("Connection").value_or("").compare("close", Qt::CaseInsensitive) == 0;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\n";
        for (const auto &[name, value] : headers + reply.headers) {
            head += name + ": " + value + "\r\n";
        }
        if (reply.chunked) {
            head += "Transfer-Encoding: chunked\r\n";
        } else if (reply.sendLength) {
            // This is the size after any range was cut out, but before dropAfter applies, so a
            // dropped body falls short of what was announced and the client can notice it.
            head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        }
        if (closeAfter) {
            head += "Connection: close\r\n";
        }
        head += "\r\n";
        if (!sendAll(fd, head.constData(), head.size())) {
            return false;
        }
        // HEAD gets the same headers as GET, including the length, but no body, and does not count
        // as an active answer.
        if (request.method == "HEAD") {
            return !closeAfter;
        }
        {
            const std::lock_guard lock(mutex);
            // Counts bodies being sent, held ones included. The peak is updated under the same
            // lock as the count, so no overlap of two answers is missed.
            peak = std::max(peak, ++active);
        }
        const bool whole = sendBody(fd, reply, body);
        {
            const std::lock_guard lock(mutex);
            --active;
        }
        return whole && !closeAfter;
    }

    bool sendBody(int fd, const Reply &reply, QByteArrayView body)
    {
        // Limits and hold points count from the start of the bytes being sent, which for a range
        // is the start of that range.
        const qint64 limit = reply.dropAfter ? std::min<qint64>(*reply.dropAfter, body.size()) : body.size();
        qint64 sent = 0;
        bool heldOnce = false;
        while (sent < limit) {
            // Holds once, and with holdAfter 0 before the first byte of the body, when the headers
            // are already out. A hold point at or past the limit is not reached, as the loop ends
            // first.
            if (reply.holdAfter && !heldOnce && sent >= *reply.holdAfter) {
                heldOnce = true;
                if (!hold(fd)) {
                    return false;
                }
            }
            qint64 next = std::min(reply.chunkSize, limit - sent);
            if (reply.holdAfter && !heldOnce) {
                // Shortens the piece so that it ends exactly at the hold point: with chunkSize
                // 1000 and holdAfter 1500, the pieces before the hold are 1000 and 500 bytes.
                next = std::min(next, *reply.holdAfter - sent);
            }
            if (!sendPiece(fd, reply, body.constData() + sent, next)) {
                return false;
            }
            sent += next;
            // Pauses between pieces only, not after the last one.
            if (reply.chunkDelay.count() > 0 && sent < limit && shutsDownWithin(reply.chunkDelay)) {
                return false;
            }
        }
        // A body cut by dropAfter returns here, before the closing chunk, so a chunked reply is
        // recognisably incomplete as well.
        if (sent != body.size()) {
            return false;
        }
        // The chunk of size zero marks the end of a chunked body; an empty body consists of it
        // alone.
        return !reply.chunked || sendAll(fd, "0\r\n\r\n", 5);
    }

    // One piece of the body, framed as a chunk when the reply is chunked.
    bool sendPiece(int fd, const Reply &reply, const char *data, qint64 size)
    {
        if (!reply.chunked) {
            return sendAll(fd, data, size);
        }
        // The chunk size is hexadecimal: 1000 bytes are announced as "3e8".
        const QByteArray head = QByteArray::number(size, 16) + "\r\n";
        return sendAll(fd, head.constData(), head.size()) && sendAll(fd, data, size) && sendAll(fd, "\r\n", 2);
    }

    // Paces a slow body; true when the server shuts down meanwhile.
    bool shutsDownWithin(std::chrono::milliseconds delay)
    {
        pollfd wake { wakeRead.get(), POLLIN, 0 };
        // The poll watches only the shut-down pipe, so it doubles as the sleep: running into the
        // time-out returns 0 and thus false.
        return ::poll(&wake, 1, static_cast<int>(delay.count())) > 0;
    }

    // Waits for releaseHeld(); false when the server shuts down or the client
    // went away meanwhile.
    bool hold(int fd)
    {
        {
            const std::lock_guard lock(mutex);
            ++held;
        }
        bool released = false;
        bool open = true;
        while (!released && open) {
            if (!waitReadable(fd, -1, &released)) {
                open = false;
            } else if (!released) {
                // Readable while we send: the client closed (or pipelines,
                // which our clients do not do).
                char probe;
                // MSG_PEEK leaves the byte in the socket, where the next readRequest() finds it.
                // Waiting data ends the hold as well, because poll would otherwise report it again
                // at once and the loop would spin.
                open = ::recv(fd, &probe, 1, MSG_PEEK) > 0;
                if (open) {
                    break;
                }
            }
        }
        {
            const std::lock_guard lock(mutex);
            --held;
        }
        return released || open;
    }

    // Owns the connection, which closes when the function returns. `buffer` lives across requests
    // so that a kept-alive connection loses no bytes between them.
    void serveConnection(Fd connection)
    {
        QByteArray buffer;
        for (;;) {
            Request request;
            if (!readRequest(connection.get(), buffer, request)) {
                return;
            }
            const Reply reply = replyFor(request);
            if (!answer(connection.get(), request, reply)) {
                ::shutdown(connection.get(), SHUT_RDWR);
                return;
            }
        }
    }

    void acceptLoop()
    {
        for (;;) {
            if (!waitReadable(listener.get())) {
                return;
            }
            Fd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (connection.get() < 0) {
                continue;
            }
            const std::lock_guard lock(mutex);
            ++connections;
            // Ownership travels into the thread as a bare number and is taken up again by an Fd
            // there.
            threads.emplace_back([this, fd = connection.release()] { serveConnection(Fd(fd)); });
        }
    }
};

LoopbackServer::LoopbackServer()
    : d(std::make_unique<Private>())
{
    int wake[2];
    int release[2];
    if (::pipe2(wake, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    d->wakeRead.reset(wake[0]);
    d->wakeWrite.reset(wake[1]);
    d->releaseRead.reset(release[0]);
    d->releaseWrite.reset(release[1]);
    d->listener.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, so servers in parallel tests do not collide;
    // getsockname() below reads back which it was.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (d->listener.get() < 0 || ::bind(d->listener.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(d->listener.get(), 64) != 0
        || ::getsockname(d->listener.get(), reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    d->port = ntohs(address.sin_port);
    // Started last, because the loop uses the listener and the pipes without a lock.
    d->acceptor = std::thread([this] { d->acceptLoop(); });
}

LoopbackServer::~LoopbackServer()
{
    const char byte = 0;
    (void)!::write(d->wakeWrite.get(), &byte, 1);
    // The byte written above stays in the pipe, so it wakes the acceptor and all connection
    // threads that poll, now or later. The acceptor must be joined first, as it may still be
    // adding to `threads`.
    d->acceptor.join();
    // No new threads start once the acceptor has ended.
    for (auto &thread : d->threads) {
        thread.join();
    }
}

quint16 LoopbackServer::port() const
{
    return d->port;
}

QUrl LoopbackServer::url(const QString &path) const
{
    // `path` follows the port directly, so it must begin with a slash.
    return QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(d->port) + path);
}

void LoopbackServer::serve(const QByteArray &path, Reply reply)
{
    handle(path, [reply = std::move(reply)](const Request &) { return reply; });
}

void LoopbackServer::handle(const QByteArray &path, Handler handler)
{
    const std::lock_guard lock(d->mutex);
    // Replaces an earlier handler for the same path; requests already being answered keep the copy
    // they took.
    d->handlers.insert(path, std::move(handler));
}

// The release is permanent: the byte is not read back, so replies that reach their hold point
// later go on at once.
void LoopbackServer::releaseHeld()
{
    const char byte = 0;
    (void)!::write(d->releaseWrite.get(), &byte, 1);
}

int LoopbackServer::heldCount() const
{
    const std::lock_guard lock(d->mutex);
    return d->held;
}

int LoopbackServer::activeAnswers() const
{
    const std::lock_guard lock(d->mutex);
    return d->active;
}

int LoopbackServer::peakActiveAnswers() const
{
    const std::lock_guard lock(d->mutex);
    return d->peak;
}

// Returns a copy taken under the lock, which does not follow later requests.
QList<LoopbackServer::Request> LoopbackServer::requests() const
{
    const std::lock_guard lock(d->mutex);
    return d->requests;
}

int LoopbackServer::requestCount(const QByteArray &path) const
{
    const std::lock_guard lock(d->mutex);
    return static_cast<int>(
        std::count_if(d->requests.cbegin(), d->requests.cend(), [&](const Request &r) { return r.path() == path; }));
}

int LoopbackServer::connectionCount() const
{
    const std::lock_guard lock(d->mutex);
    return d->connections;
}

} // namespace ostrel::test
