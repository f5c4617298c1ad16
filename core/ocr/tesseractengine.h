#pragma once

#include "recognisedline.h"

#include "foundation/cancellation.h"

#include <QImage>
#include <QList>
#include <QStringList>

#include <memory>

namespace tesseract {
class TessBaseAPI;
}

namespace ostrel::ocr {

// Our layer over Tesseract: one engine with its models loaded, recognising
// the text lines of pictures. An engine belongs to one thread at a time;
// engines on different threads work independently.
class TesseractEngine final {
public:
    // Loads the models ("ara", "eng"; the first leads). Throws
    // ActionError::failed("ocr") when they cannot be loaded.
    explicit TesseractEngine(const QStringList &models);
    ~TesseractEngine();
    Q_DISABLE_COPY_MOVE(TesseractEngine)

    // The lines of `picture` (alpha is ignored: flatten it first), in the
    // engine's layout order, without lines that hold only white space; each
    // line's text without its line break. `dpi` is the picture's resolution.
    // Throws CancelledError when `cancellation` stopped it, and
    // ActionError::failed("ocr") when the engine fails.
    QList<RecognisedLine>
    recognise(const QImage &picture, int dpi, const foundation::CancellationToken &cancellation = {});

    // The models this system has ("ara", "eng", "osd"), found once per
    // process.
    static QStringList installedModels();

private:
    struct Release {
        void operator()(tesseract::TessBaseAPI *api) const;
    };
    std::unique_ptr<tesseract::TessBaseAPI, Release> m_api;
};

} // namespace ostrel::ocr
