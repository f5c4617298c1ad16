#include "pdfcompressor.h"

#include "scratchfile.h"

#include "actions/actionerror.h"
#include "actions/pdfinput.h"
#include "foundation/parallel.h"
#include "foundation/task.h"
#include "image/resample.h"
#include "image/vipsruntime.h"
#include "pdf/qpdfsupport.h"
#include "foundation/localpath.h"
#include "image/qpdffile.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <poppler-qt6.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace ostrel::imagetools {

using actions::ActionError;
using vips::VImage;

namespace {

constexpr double kScreenPixelsPerInch = 150.0;
constexpr double kPointsPerInch = 72.0;

QString fileName(const QUrl &url)
{
    return QFileInfo(foundation::LocalPath::ofUrl(url)).fileName();
}

// One page picture that may be stored as JPEG.
struct Picture {
    QPDFObjectHandle stream;
    int width = 0;
    int height = 0;
    int components = 0; // 1 grey, 3 RGB
    bool jpeg = false;  // stored as DCTDecode already
    int maxSide = 0;    // the largest useful side at screen resolution
    std::string data;   // the JPEG, or the decoded samples
    std::size_t storedSize = 0;
    std::string encoded; // the new JPEG; empty when nothing is gained
    int newWidth = 0;
    int newHeight = 0;
};

int componentsOf(QPDFObjectHandle space)
{
    if (space.isName()) {
        if (space.getName() == "/DeviceRGB") {
            return 3;
        }
        if (space.getName() == "/DeviceGray") {
            return 1;
        }
        return 0;
    }
    if (space.isArray() && space.getArrayNItems() == 2 && space.getArrayItem(0).isNameAndEquals("/ICCBased")) {
        QPDFObjectHandle profile = space.getArrayItem(1);
        if (profile.isStream() && profile.getDict().getKey("/N").isInteger()) {
            const int n = profile.getDict().getKey("/N").getIntValueAsInt();
            return n == 1 || n == 3 ? n : 0;
        }
    }
    return 0;
}

// Whether the picture can be stored as JPEG without changing its meaning:
// 8-bit grey or RGB samples, no colour-key mask or decode array, and a
// filter this program can undo. Fills in the picture's description.
bool describe(QPDFObjectHandle stream, Picture &picture)
{
    if (!stream.isStream()) {
        return false;
    }
    QPDFObjectHandle dict = stream.getDict();
    if (!dict.getKey("/Subtype").isNameAndEquals("/Image") || dict.getKey("/ImageMask").isBool()
        || dict.hasKey("/Mask") || dict.hasKey("/Decode") || dict.hasKey("/SMaskInData")) {
        return false;
    }
    if (!dict.getKey("/BitsPerComponent").isInteger() || dict.getKey("/BitsPerComponent").getIntValueAsInt() != 8
        || !dict.getKey("/Width").isInteger() || !dict.getKey("/Height").isInteger()) {
        return false;
    }
    picture.width = dict.getKey("/Width").getIntValueAsInt();
    picture.height = dict.getKey("/Height").getIntValueAsInt();
    picture.components = componentsOf(dict.getKey("/ColorSpace"));
    if (picture.width <= 0 || picture.height <= 0 || picture.components == 0
        || qint64(picture.width) * picture.height > image::VipsRuntime::maxPixels) {
        return false;
    }
    QPDFObjectHandle filter = dict.getKey("/Filter");
    if (filter.isArray()) {
        if (filter.getArrayNItems() != 1) {
            return false;
        }
        filter = filter.getArrayItem(0);
    }
    if (filter.isNull()) {
        picture.jpeg = false;
    } else if (filter.isNameAndEquals("/DCTDecode")) {
        picture.jpeg = true;
    } else if (filter.isNameAndEquals("/FlateDecode") || filter.isNameAndEquals("/LZWDecode")) {
        picture.jpeg = false;
    } else {
        return false;
    }
    picture.stream = stream;
    return true;
}

// The pictures of every page, each once, with the largest side worth
// keeping for the largest page that shows it.
std::vector<Picture> collectPictures(QPDF &pdf)
{
    std::map<QPDFObjGen, Picture> found;
    std::map<QPDFObjGen, bool> refused;
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        int pageSide = 0;
        QPDFObjectHandle box = page.getMediaBox();
        if (box.isRectangle()) {
            const auto r = box.getArrayAsRectangle();
            const double longer = std::max(std::abs(r.urx - r.llx), std::abs(r.ury - r.lly));
            // Page sizes are often a hair above a whole number of points.
            pageSide = int(std::ceil(longer / kPointsPerInch * kScreenPixelsPerInch - 0.01));
        }
        page.forEachImage(true, [&](QPDFObjectHandle &stream, QPDFObjectHandle &, std::string const &) {
            const QPDFObjGen id = stream.getObjGen();
            if (refused.count(id)) {
                return;
            }
            auto it = found.find(id);
            if (it == found.end()) {
                Picture picture;
                if (!describe(stream, picture)) {
                    refused[id] = true;
                    return;
                }
                it = found.emplace(id, std::move(picture)).first;
            }
            it->second.maxSide = std::max(it->second.maxSide, std::max(1, pageSide));
        });
    }
    std::vector<Picture> pictures;
    pictures.reserve(found.size());
    for (auto &entry : found) {
        pictures.push_back(std::move(entry.second));
    }
    return pictures;
}

// Reads the picture's data on the calling thread (qpdf objects are not
// shared between threads). False when it cannot be read as described.
bool load(Picture &picture)
{
    try {
        const auto raw = picture.stream.getRawStreamData();
        picture.storedSize = raw->getSize();
        if (picture.jpeg) {
            picture.data.assign(reinterpret_cast<const char *>(raw->getBuffer()), raw->getSize());
            return true;
        }
        const auto samples = picture.stream.getStreamData(qpdf_dl_generalized);
        const std::size_t expected
            = std::size_t(picture.width) * std::size_t(picture.height) * std::size_t(picture.components);
        if (samples->getSize() < expected) {
            return false;
        }
        picture.data.assign(reinterpret_cast<const char *>(samples->getBuffer()), expected);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Encodes the picture as JPEG on a worker thread; keeps the result only
// when it is smaller than what is stored.
void encode(Picture &picture, int quality, bool downscale)
{
    try {
        VImage pixels;
        if (picture.jpeg) {
            VipsBlob *blob = vips_blob_copy(picture.data.data(), picture.data.size());
            try {
                pixels = VImage::jpegload_buffer(blob, VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
            } catch (...) {
                vips_area_unref(VIPS_AREA(blob));
                throw;
            }
            vips_area_unref(VIPS_AREA(blob));
            if (pixels.bands() != picture.components || pixels.width() != picture.width
                || pixels.height() != picture.height) {
                return;
            }
        } else {
            pixels = VImage::new_from_memory(picture.data.data(),
                                             picture.data.size(),
                                             picture.width,
                                             picture.height,
                                             picture.components,
                                             VIPS_FORMAT_UCHAR);
        }
        pixels = pixels.copy(VImage::option()->set(
            "interpretation", picture.components == 1 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB));
        if (downscale && std::max(picture.width, picture.height) > picture.maxSide) {
            pixels = image::Resample::fitting(pixels, picture.maxSide);
        }
        void *buffer = nullptr;
        size_t length = 0;
        if (vips_jpegsave_buffer(pixels.get_image(),
                                 &buffer,
                                 &length,
                                 "Q",
                                 quality,
                                 "strip",
                                 TRUE,
                                 "optimize_coding",
                                 TRUE,
                                 nullptr)
            != 0) {
            image::VipsRuntime::takeError();
            return;
        }
        if (length < picture.storedSize) {
            picture.encoded.assign(static_cast<const char *>(buffer), length);
            picture.newWidth = pixels.width();
            picture.newHeight = pixels.height();
        }
        g_free(buffer);
    } catch (const vips::VError &) {
        image::VipsRuntime::takeError();
    }
    picture.data.clear();
    picture.data.shrink_to_fit();
}

void recodePictures(QPDF &pdf, CompressionLevel level, const foundation::CancellationToken &cancellation)
{
    image::VipsRuntime::ensure();
    const int quality = level == CompressionLevel::strong ? 55 : 72;
    const bool downscale = level == CompressionLevel::strong;
    std::vector<Picture> pictures = collectPictures(pdf);
    // A few pictures at a time: the decoded samples of a scanned book would
    // not fit in memory together.
    const std::size_t batch = std::size_t(std::max(1, foundation::cpuPool().maxThreadCount()));
    for (std::size_t start = 0; start < pictures.size(); start += batch) {
        cancellation.throwIfCancelled();
        const std::size_t end = std::min(pictures.size(), start + batch);
        std::vector<Picture *> loaded;
        for (std::size_t i = start; i < end; ++i) {
            if (load(pictures[i])) {
                loaded.push_back(&pictures[i]);
            }
        }
        foundation::parallelFor(qsizetype(loaded.size()), cancellation, [&](qsizetype i) {
            encode(*loaded[size_t(i)], quality, downscale);
        });
        for (Picture *picture : loaded) {
            if (picture->encoded.empty()) {
                continue;
            }
            picture->stream.replaceStreamData(
                picture->encoded, QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
            QPDFObjectHandle dict = picture->stream.getDict();
            dict.replaceKey("/Width", QPDFObjectHandle::newInteger(picture->newWidth));
            dict.replaceKey("/Height", QPDFObjectHandle::newInteger(picture->newHeight));
            dict.removeKey("/DecodeParms");
            picture->encoded.clear();
            picture->encoded.shrink_to_fit();
        }
    }
}

int pageCountOf(const QString &path)
{
    try {
        return actions::PDFInput::open(foundation::LocalPath::url(path))->numPages();
    } catch (const ActionError &) {
        return -1;
    }
}

} // namespace

bool PDFCompressor::compress(const QUrl &input,
                             const QUrl &output,
                             CompressionLevel level,
                             const foundation::CancellationToken &cancellation)
{
    const QString path = foundation::LocalPath::ofUrl(input);
    const int pages = actions::PDFInput::open(input)->numPages();
    const qint64 inSize = fileSizeOrMax(path);
    ScratchFile scratch(output, QStringLiteral("pdf"));

    bool written = false;
    try {
        const std::unique_ptr<QPDF> pdf = pdf::openInputQPDF(path, fileName(input), false);
        if (level != CompressionLevel::lossless) {
            recodePictures(*pdf, level, cancellation);
        }
        cancellation.throwIfCancelled();
        image::writeQPDFFile(*pdf, scratch.path(), [](QPDFWriter &writer) {
            writer.setObjectStreamMode(qpdf_o_generate);
            writer.setCompressStreams(true);
            writer.setDecodeLevel(qpdf_dl_generalized);
            writer.setRecompressFlate(true);
        });
        written = true;
    } catch (const foundation::CancelledError &) {
        throw;
    } catch (const std::system_error &) {
        throw; // a failed write is no reason to copy instead
    } catch (const std::exception &) {
        // A file qpdf cannot rewrite is copied unchanged.
        written = false;
    }
    cancellation.throwIfCancelled();
    const bool gained = written && scratch.size() < inSize && pageCountOf(scratch.path()) == pages;
    settleOutput(scratch, gained, path, output);
    return gained;
}

} // namespace ostrel::imagetools
