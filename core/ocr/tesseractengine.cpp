#include "tesseractengine.h"

#include "actions/actionerror.h"
#include "foundation/serialopenmp.h"

#include <dlfcn.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

namespace ostrel::ocr {
namespace {

// Tesseract writes its diagnostics to stderr unless told otherwise.
void silence(tesseract::TessBaseAPI &api)
{
    api.SetVariable("debug_file", "/dev/null");
}

// Tesseract parallelises its networks with OpenMP teams of several threads
// that spin while they wait. Our runs already read several pictures and
// pages at once, one engine per core, and spinning teams on top of that
// starve each other (a one-line picture then takes seconds instead of a
// fraction of one). Recognition runs inside a foundation::SerialOpenMP, whose
// regions are plain calls. Should the runtime be reached all the same, the
// limit of active parallel levels, which can still be set after start-up for
// the calling thread, is zero: every region the thread enters runs on it
// alone. A Tesseract built without OpenMP has nothing to switch off.
void keepThisThreadSingle()
{
    using SetLevels = void (*)(int);
    static const auto setLevels = reinterpret_cast<SetLevels>(::dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    if (setLevels) {
        setLevels(0);
    }
}

bool stopRequested(void *token, int)
{
    return static_cast<const foundation::CancellationToken *>(token)->isCancelled();
}

QString lineText(const tesseract::ResultIterator &line)
{
    const std::unique_ptr<char[]> text(line.GetUTF8Text(tesseract::RIL_TEXTLINE));
    if (!text) {
        return {};
    }
    QString words = QString::fromUtf8(text.get());
    while (words.endsWith(u'\n') || words.endsWith(u'\r')) {
        words.chop(1);
    }
    return words;
}

} // namespace

void TesseractEngine::Release::operator()(tesseract::TessBaseAPI *api) const
{
    api->End();
    delete api;
}

TesseractEngine::TesseractEngine(const QStringList &models)
    : m_api(new tesseract::TessBaseAPI)
{
    silence(*m_api);
    const QByteArray languages = models.join(u'+').toUtf8();
    if (models.isEmpty() || m_api->Init(nullptr, languages.constData(), tesseract::OEM_LSTM_ONLY) != 0) {
        throw actions::ActionError::failed(QStringLiteral("ocr"));
    }
    // Pictures hold anything from one word to columns of a page.
    m_api->SetPageSegMode(tesseract::PSM_AUTO);
}

TesseractEngine::~TesseractEngine() = default;

QStringList TesseractEngine::installedModels()
{
    static const QStringList models = [] {
        // Loading a model that cannot exist fails at once, but leaves the
        // engine knowing its data folder and what it holds.
        tesseract::TessBaseAPI api;
        silence(api);
        api.Init(nullptr, "ostrel-none", tesseract::OEM_LSTM_ONLY);
        std::vector<std::string> names;
        api.GetAvailableLanguagesAsVector(&names);
        api.End();
        QStringList list;
        for (const std::string &name : names) {
            list.append(QString::fromStdString(name));
        }
        return list;
    }();
    return models;
}

QList<RecognisedLine>
TesseractEngine::recognise(const QImage &picture, int dpi, const foundation::CancellationToken &cancellation)
{
    cancellation.throwIfCancelled();
    if (picture.isNull() || picture.width() < 1 || picture.height() < 1) {
        return {};
    }
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull()) {
        throw actions::ActionError::failed(QStringLiteral("ocr"));
    }
    const double width = grey.width();
    const double height = grey.height();
    m_api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    m_api->SetSourceResolution(dpi);
    keepThisThreadSingle();
    const foundation::SerialOpenMP serial;

    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &stopRequested;
    monitor.cancel_this = const_cast<foundation::CancellationToken *>(&cancellation);
    const int status = m_api->Recognize(&monitor);
    cancellation.throwIfCancelled();
    if (status != 0) {
        m_api->Clear();
        throw actions::ActionError::failed(QStringLiteral("ocr"));
    }

    QList<RecognisedLine> lines;
    const std::unique_ptr<tesseract::ResultIterator> line(m_api->GetIterator());
    if (line && !line->Empty(tesseract::RIL_TEXTLINE)) {
        do {
            const QString text = lineText(*line);
            int left = 0;
            int top = 0;
            int right = 0;
            int bottom = 0;
            if (text.trimmed().isEmpty() || !line->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) {
                continue;
            }
            const QRectF box(left / width, 1.0 - bottom / height, (right - left) / width, (bottom - top) / height);
            lines.append({ box, text });
        } while (line->Next(tesseract::RIL_TEXTLINE));
    }
    // The engine keeps its results until the next picture; let go of them and
    // of the picture, whose pixels belong to `grey`.
    m_api->Clear();
    return lines;
}

} // namespace ostrel::ocr
