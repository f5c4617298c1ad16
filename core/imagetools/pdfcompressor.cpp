#include "pdfcompressor.h"

#include "actions/actionerror.h"
#include "actions/pdfinput.h"
#include "foundation/atomicfile.h"
#include "foundation/localpath.h"
#include "foundation/parallel.h"
#include "foundation/task.h"
#include "image/qpdffile.h"
#include "image/resample.h"
#include "image/vipsruntime.h"
#include "pdf/qpdfsupport.h"
#include "scratchfile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <poppler-qt6.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <stdexcept>
#include <string>
#include <vector>
#include <zlib.h>

namespace ostrel::imagetools
{

using actions::ActionError;
using vips::VImage;

namespace
{

constexpr double kScreenPixelsPerInch = 150.0;
constexpr double kPointsPerInch = 72.0;
// JPEG qualities of page pictures. Balanced is the quality of the usual
// "ebook" setting of PDF writers (Ghostscript's /ebook quantises exactly like
// 62 here), so pages look as they would from that tool while the optimised
// Huffman tables keep the file smaller.
constexpr int kBalancedQuality = 62;
constexpr int kStrongQuality = 55;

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
    bool jpeg = false; // stored as DCTDecode already
    bool flate = false; // plain FlateDecode, which the worker inflates itself
    int maxSide = 0; // the largest useful side at screen resolution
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
    if (!dict.getKey("/Subtype").isNameAndEquals("/Image") || dict.getKey("/ImageMask").isBool() || dict.hasKey("/Mask")
        || dict.hasKey("/Decode") || dict.hasKey("/SMaskInData")) {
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
        // Without a predictor the samples are the inflated data as they
        // stand; qpdf undoes predictors and LZW.
        QPDFObjectHandle parameters = dict.getKey("/DecodeParms");
        if (parameters.isArray() && parameters.getArrayNItems() == 1) {
            parameters = parameters.getArrayItem(0);
        }
        QPDFObjectHandle predictor = parameters.isDictionary() ? parameters.getKey("/Predictor") : parameters;
        picture.flate = filter.isNameAndEquals("/FlateDecode")
            && (predictor.isNull() || (predictor.isInteger() && predictor.getIntValue() <= 1));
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

// Collects what a pipeline is given into a string, up to a limit (more is
// an error: the data is not what its dictionary says). The string keeps its
// capacity from one picture to the next, so its memory is touched once.
class StringSink final : public Pipeline
{
public:
    StringSink(std::string &target, std::size_t limit, std::size_t expected)
        : Pipeline("picture data", nullptr)
        , m_target(target)
        , m_limit(limit)
    {
        m_target.clear();
        m_target.reserve(std::min(expected, limit));
    }

    void write(unsigned char const *data, size_t length) override
    {
        if (length > m_limit - m_target.size()) {
            throw std::length_error("more picture data than expected");
        }
        m_target.append(reinterpret_cast<const char *>(data), length);
    }
    void finish() override { }

private:
    std::string &m_target;
    const std::size_t m_limit;
};

std::size_t sampleBytes(const Picture &picture)
{
    return std::size_t(picture.width) * std::size_t(picture.height) * std::size_t(picture.components);
}

// The memory one picture in flight uses, kept for the next picture.
struct Buffers {
    std::string stored; // a JPEG or Flate stream as stored
    std::string samples; // the decoded samples
};

// Reads the picture's data on the calling thread (qpdf objects are not
// shared between threads): the stored bytes of a JPEG or plain Flate picture,
// which the worker decodes, else the samples as qpdf decodes them. False
// when it cannot be read as described.
bool load(Picture &picture, Buffers &buffers)
{
    try {
        QPDFObjectHandle length = picture.stream.getDict().getKey("/Length");
        const std::size_t stored
            = length.isInteger() && length.getIntValue() > 0 ? std::size_t(length.getIntValue()) : 0;
        if (picture.jpeg || picture.flate) {
            // Flate adds a little to data that does not compress.
            StringSink sink(
                buffers.stored, std::max(stored, sampleBytes(picture) + sampleBytes(picture) / 64 + 1024), stored);
            if (!picture.stream.pipeStreamData(&sink, nullptr, 0, qpdf_dl_none, true)) {
                return false;
            }
            picture.storedSize = buffers.stored.size();
            return true;
        }
        picture.storedSize = stored > 0 ? stored : picture.stream.getRawStreamData()->getSize();
        StringSink sink(buffers.samples, sampleBytes(picture) + 1024, sampleBytes(picture));
        bool filtered = false;
        if (!picture.stream.pipeStreamData(&sink, &filtered, 0, qpdf_dl_generalized, true) || !filtered
            || buffers.samples.size() < sampleBytes(picture)) {
            return false;
        }
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Inflates a plain Flate picture into its samples, on a worker thread, in
// one call straight into the sample buffer: no pass over the samples but
// zlib's own.
bool inflate(const Picture &picture, Buffers &buffers)
{
    const std::size_t wanted = sampleBytes(picture);
    if (buffers.samples.size() < wanted) {
        buffers.samples.resize(wanted);
    }
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK) {
        return false;
    }
    // zlib counts in 32 bits; a picture within the pixel limit fits.
    stream.next_in = reinterpret_cast<Bytef *>(buffers.stored.data());
    stream.avail_in = uInt(std::min<std::size_t>(buffers.stored.size(), std::numeric_limits<uInt>::max()));
    stream.next_out = reinterpret_cast<Bytef *>(buffers.samples.data());
    stream.avail_out = uInt(std::min<std::size_t>(wanted, std::numeric_limits<uInt>::max()));
    const int status = ::inflate(&stream, Z_FINISH);
    const std::size_t produced = stream.total_out;
    inflateEnd(&stream);
    // Data beyond the samples (or a stream that ends without its end
    // marker after them) changes nothing that is shown.
    return (status == Z_STREAM_END || status == Z_BUF_ERROR || status == Z_OK) && produced == wanted;
}

// Encodes the picture as JPEG on a worker thread; keeps the result only
// when it is smaller than what is stored.
void encode(Picture &picture, Buffers &buffers, int quality, bool downscale)
{
    if (picture.flate && !inflate(picture, buffers)) {
        return;
    }
    try {
        VImage pixels;
        if (picture.jpeg) {
            // The blob only lends the stored bytes to the decoder.
            VipsBlob *blob = vips_blob_new(nullptr, buffers.stored.data(), buffers.stored.size());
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
            pixels = VImage::new_from_memory(buffers.samples.data(),
                sampleBytes(picture),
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
        if (vips_jpegsave_buffer(
                pixels.get_image(), &buffer, &length, "Q", quality, "strip", TRUE, "optimize_coding", TRUE, nullptr)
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
}

// Stores the new JPEG in place of the picture's data.
void replace(Picture &picture)
{
    picture.stream.replaceStreamData(
        picture.encoded, QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
    QPDFObjectHandle dict = picture.stream.getDict();
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(picture.newWidth));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(picture.newHeight));
    dict.removeKey("/DecodeParms");
    picture.encoded.clear();
    picture.encoded.shrink_to_fit();
}

void recodePictures(QPDF &pdf, CompressionLevel level, const foundation::CancellationToken &cancellation)
{
    image::VipsRuntime::ensure();
    const int quality = level == CompressionLevel::strong ? kStrongQuality : kBalancedQuality;
    const bool downscale = level == CompressionLevel::strong;
    std::vector<Picture> pictures = collectPictures(pdf);
    // Each worker takes the next picture, reads its data and later stores
    // its JPEG while holding the document (qpdf objects are never used by two
    // threads at once), and decodes and encodes it without: while one reads,
    // the others encode, so the reading is hidden behind the encoding. A
    // worker keeps its buffers from one picture to the next, so only one
    // picture per worker is held decoded, and each JPEG goes into the
    // document as soon as it is made.
    std::mutex document;
    foundation::parallelForWithState<Buffers>(
        qsizetype(pictures.size()),
        cancellation,
        [] { return Buffers(); },
        [&](Buffers &buffers, qsizetype index) {
            Picture &picture = pictures[size_t(index)];
            {
                const std::lock_guard lock(document);
                if (!load(picture, buffers)) {
                    return;
                }
            }
            encode(picture, buffers, quality, downscale);
            if (!picture.encoded.empty()) {
                const std::lock_guard lock(document);
                replace(picture);
            }
        });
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

bool PDFCompressor::compress(
    const QUrl &input, const QUrl &output, CompressionLevel level, const foundation::CancellationToken &cancellation)
{
    const QString path = foundation::LocalPath::ofUrl(input);
    const int pages = actions::PDFInput::open(input)->numPages();
    const qint64 inSize = fileSizeOrMax(path);
    const foundation::ScratchFile scratch(foundation::LocalPath::ofUrl(output));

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
    const bool gained = written && gainedOver(scratch, inSize) && pageCountOf(scratch.path()) == pages;
    settleOutput(scratch, gained, path, output);
    return gained;
}

} // namespace ostrel::imagetools
