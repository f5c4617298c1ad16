/*
 * Turns a report into a JSON POST on the job pool and reduces the outcome to a status or a
 * failure.
 */
#include "netreportposter.h"

#include "foundation/cancellation.h"
#include "foundation/handover.h"
#include "foundation/task.h"
#include "net/httperror.h"
#include "net/httpsession.h"


namespace ostrel::services {

NetReportPoster::NetReportPoster(const net::HttpSession &session)
    : m_session(session)
{
}

QFuture<PostResult> NetReportPoster::post(const QUrl &url, const QByteArray &body)
{
    // The job captures the session itself, not this object, and copies of the address and body, so
    // it does not touch the poster while it runs.
    return foundation::runSettledOnMain<PostResult>(foundation::jobPool(), [&session = m_session, url, body] {
        net::HttpRequest request(url, net::HttpMethod::post);
        request.body = body;
        request.setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
        request.timeout = timeout;
        try {
            // Only the status matters; the answer's body is dropped as it comes.
            const net::HttpResponse response = session.send(request, {}, foundation::CancellationToken());
            // An error status that `send` returns is still an answer, so `failed` stays false.
            return PostResult { response.status, false };
        } catch (const std::exception &) {
            return PostResult { 0, true };
        }
    });
}

} // namespace ostrel::services
