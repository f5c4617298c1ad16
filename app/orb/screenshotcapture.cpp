/*
 * Carries a screenshot from the user's choice to the open wheel. capture() asks the selector or
 * the portal, chosen() sorts the answer, a background task writes the PNG, and written() opens the
 * wheel on it. Cancelling and failing leave this path early, but they too clear m_capturing and
 * then emit finished, so that another capture can start. The source's answer and the task's
 * outcome are the two points where control comes back later.
 */
#include "screenshotcapture.h"

#include "regionselector.h"

#include "actions/actionerror.h"
#include "actions/promisedfolder.h"
#include "desktop/portalscreenshot.h"
#include "desktop/session.h"
#include "foundation/privatefolders.h"
#include "localisation/l10n.h"
#include "run/toastcontroller.h"
#include "wheel/wheelcontroller.h"

#include <QBuffer>
#include <QCursor>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

namespace ostrel::orb {

using desktop::ScreenshotResult;
using localisation::L10n;

namespace {

// A file from the portal that is not a picture we can read.
struct NotAPicture { };

// The portal's file, only when it is a non-empty PNG that decodes.
QByteArray readPng(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw NotAPicture {};
    }
    QByteArray data = file.readAll();
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Decoded in full because a PNG signature alone proves little. The bytes returned are the ones
    // read, not a new encoding.
    if (data.isEmpty() || reader.format() != "png" || reader.read().isNull()) {
        throw NotAPicture {};
    }
    return data;
}

} // namespace

ScreenshotCapture::ScreenshotCapture(QObject *parent)
    : ScreenshotCapture(Services {}, parent)
{
}

ScreenshotCapture::ScreenshotCapture(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // Filled in once here, so that capture() and chosen() can use both sources without testing for
    // null.
    if (!m_services.selector) {
        m_services.selector = std::make_unique<RegionSelector>();
    }
    if (!m_services.portal) {
        m_services.portal = std::make_unique<desktop::PortalScreenshot>();
    }
}

ScreenshotCapture::~ScreenshotCapture() = default;

QString ScreenshotCapture::fileName(const QDateTime &when)
{
    return actions::timestampedPngName(L10n::fileNameText(u"screenshot.fileName"), when);
}

void ScreenshotCapture::capture()
{
    if (m_capturing) {
        return;
    }
    // Set before take(), because an answer that came at once would clear it again.
    m_capturing = true;
    // The screen is ours to read in an X11 session only: under XWayland the
    // X server sees only the X11 windows, the rest comes out black.
    const bool x11 = desktop::isX11Session();
    desktop::ScreenshotSource &source = x11 ? *m_services.selector : *m_services.portal;
    // The flag remembers which source was asked, and with it whether the portal is still left to
    // try.
    source.take([this, x11](ScreenshotResult result) { chosen(std::move(result), x11); });
}

void ScreenshotCapture::chosen(ScreenshotResult result, bool fromSelector)
{
    switch (result.kind) {
    case ScreenshotResult::Kind::unavailable:
        // The second round passes false, so a portal that is unavailable as well ends in a toast
        // rather than in another attempt.
        if (fromSelector) {
            // The screen could not be read here: the desktop may still offer it.
            m_services.portal->take([this](ScreenshotResult answer) { chosen(std::move(answer), false); });
        } else {
            fail(L10n::text(u"screenshot.unavailable"));
        }
        return;
    case ScreenshotResult::Kind::cancelled:
        m_capturing = false;
        Q_EMIT finished({});
        return;
    case ScreenshotResult::Kind::failed:
        fail(L10n::text(u"screenshot.failed"));
        return;
    case ScreenshotResult::Kind::picture:
    case ScreenshotResult::Kind::file:
        break;
    }

    // The name is settled here, so it carries the time of the choice, not of the finished write.
    const QString name = fileName(m_services.now ? m_services.now() : QDateTime::currentDateTime());
    // The task runs off the main thread, so it gets its own copies of the name and folder and
    // takes over the result; it does not touch this object.
    std::function<QUrl(const foundation::TaskControl &)> work
        = [result = std::move(result), name, folder = m_services.folder](const foundation::TaskControl &) {
              const QString parent = folder.isEmpty() ? foundation::privateTemporaryFolder() : folder;
              if (result.kind == ScreenshotResult::Kind::picture) {
                  return actions::writePromisedFile(parent, name, [&](const QString &path) {
                      QImageWriter writer(path, "png");
                      // An empty crop arrives as a null picture and fails here like a write that
                      // did not succeed.
                      if (result.picture.isNull() || !writer.write(result.picture)) {
                          throw actions::ActionError::cannotWrite(name);
                      }
                  });
              }
              // A copy of the portal's file: actions work next to our copy,
              // never next to the original.
              const QByteArray png = readPng(result.file);
              return actions::writePromisedFile(parent, name, [&](const QString &path) {
                  QFile out(path);
                  // Comparing the size catches a short write, and flushing brings out an error,
                  // such as a full disk, that buffering would otherwise hide until after the file
                  // was handed on.
                  if (!out.open(QIODevice::WriteOnly) || out.write(png) != png.size() || !out.flush()) {
                      throw actions::ActionError::cannotWrite(name);
                  }
              });
          };
    std::function<void(foundation::TaskOutcome<QUrl>)> done = [this](foundation::TaskOutcome<QUrl> outcome) {
        if (outcome.hasValue()) {
            written(outcome.value(), {});
            return;
        }
        try {
            // The outcome holds only an exception pointer; throwing it again lets the handlers
            // tell a bad portal file, which gets the general message, from errors that describe
            // themselves.
            std::rethrow_exception(outcome.error());
        } catch (const NotAPicture &) {
            written({}, L10n::text(u"screenshot.failed"));
        } catch (...) {
            written({}, actions::describeError(std::current_exception()));
        }
    };
    m_write = foundation::runTask<QUrl>(this, std::move(work), {}, std::move(done));
}

void ScreenshotCapture::written(const QUrl &file, const QString &failure)
{
    // An empty URL is the mark of failure; the message is read only then.
    if (file.isEmpty()) {
        fail(failure);
        return;
    }
    // Cleared before the wheel opens and the signal goes out, so a listener may ask for the next
    // capture straight away.
    m_capturing = false;
    // Read after the write, so the wheel opens where the pointer is now, even if it moved since
    // the choice.
    const QPoint point = m_services.pointer ? m_services.pointer() : QCursor::pos();
    if (m_services.openWheel) {
        m_services.openWheel({ file }, actions::ActionMode::tools, point);
    } else if (wheelui::WheelController *wheel = wheelui::WheelController::current()) {
        wheel->openAt({ file }, actions::ActionMode::tools, point);
    }
    Q_EMIT finished(file);
}

void ScreenshotCapture::fail(const QString &message)
{
    // Cleared first for the same reason as in written(): a listener to finished can then capture
    // again.
    m_capturing = false;
    (m_services.toast ? *m_services.toast : run::ToastController::shared()).showFailure(message);
    Q_EMIT finished({});
}

} // namespace ostrel::orb
