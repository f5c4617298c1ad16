#include "onnxsegmenter.h"

#include "actions/actionerror.h"
#include "files/filesha256.h"
#include "image/colourfit.h"
#include "image/resample.h"
#include "image/vipsruntime.h"
#include "localisation/l10n.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/dnn.hpp>

#include <algorithm>
#include <cmath>

namespace ostrel::imageedit {

using actions::ActionError;
using vips::VImage;

namespace {

const QString manifestName = QStringLiteral("isnet.json");
constexpr qint64 manifestLimit = 64 * 1024;

ActionError maskFailure()
{
    return ActionError::failed(QStringLiteral("mask"));
}

ActionError modelFailure()
{
    return ActionError::failed(localisation::L10n::text(u"tool.removeBackground.model"));
}

struct GFree {
    void operator()(void *memory) const { g_free(memory); }
};

// OpenCV's settings are the process's: they are made once, before the first
// network is read. Its pool gets one thread per core; its warnings (about
// layers it rewrites while importing) would only reach stderr.
void prepareOpenCV()
{
    static std::once_flag once;
    std::call_once(once, [] {
        cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
        cv::setNumThreads(std::max(1, QThread::idealThreadCount()));
    });
}

// The network's input: the proxy flattened onto white (transparent areas
// are background), in 8-bit sRGB, stretched to side × side as the network
// was trained, then (value ÷ 255 − 0.5) per channel in planes R, G, B.
cv::Mat inputBlob(const image::Image &proxy, int side)
{
    const VImage rgb = image::Resample::toSize(image::ColourFit::flatten(proxy.frame(0).vips(), Qt::white), side, side);
    size_t bytes = 0;
    const std::unique_ptr<void, GFree> pixels(rgb.write_to_memory(&bytes));
    if (bytes != size_t(side) * size_t(side) * 3) {
        throw maskFailure();
    }
    const cv::Mat picture(side, side, CV_8UC3, pixels.get());
    return cv::dnn::blobFromImage(picture, 1.0 / 255.0, cv::Size(), cv::Scalar(127.5, 127.5, 127.5), false, false);
}

} // namespace

struct OnnxSegmenter::Network {
    cv::dnn::Net net;
    std::string output;
    std::mutex pass; // a network runs one pass at a time
};

OnnxSegmenter::OnnxSegmenter(QStringList folders)
    : m_folders(std::move(folders))
{ }

OnnxSegmenter::~OnnxSegmenter() = default;

QStringList OnnxSegmenter::defaultFolders()
{
    QStringList folders;
    const auto add = [&folders](const QString &folder) {
        const QString clean = QDir::cleanPath(folder);
        if (!clean.isEmpty() && !folders.contains(clean)) {
            folders.append(clean);
        }
    };
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        add(QDir(data).filePath(QStringLiteral("OstrelTools/models")));
    }
    add(QStringLiteral(OSTREL_MODEL_DIR));
    return folders;
}

std::optional<OnnxSegmenter::Model> OnnxSegmenter::locate() const
{
    static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{64}$"));
    for (const QString &folder : m_folders) {
        QFile file(QDir(folder).filePath(manifestName));
        if (!file.open(QIODevice::ReadOnly) || file.size() > manifestLimit) {
            continue;
        }
        const QJsonObject manifest = QJsonDocument::fromJson(file.read(manifestLimit)).object();
        const QString name = manifest.value(u"model").toString();
        const qint64 bytes = manifest.value(u"bytes").toInteger();
        const QString sha256 = manifest.value(u"sha256").toString();
        if (name.isEmpty() || name.contains(u'/') || name.startsWith(u'.') || bytes <= 0
            || !digest.match(sha256).hasMatch()) {
            continue;
        }
        const QFileInfo model(QDir(folder).filePath(name));
        if (model.isFile() && model.size() == bytes) {
            return Model { model.filePath(), bytes, sha256 };
        }
    }
    return std::nullopt;
}

bool OnnxSegmenter::isAvailable() const
{
    return !m_broken && locate().has_value();
}

OnnxSegmenter::Network &OnnxSegmenter::network() const
{
    const std::lock_guard lock(m_loadMutex);
    if (m_network) {
        return *m_network;
    }
    if (m_broken) {
        throw modelFailure();
    }
    const std::optional<Model> model = locate();
    if (!model) {
        throw ActionError::unsupportedInput();
    }
    // Read once: the bytes that were checked are the bytes that are parsed.
    QFile file(model->path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.read(model->bytes + 1);
    }
    if (bytes.size() != model->bytes || files::sha256Hex(bytes) != model->sha256) {
        m_broken = true;
        throw modelFailure();
    }
    prepareOpenCV();
    try {
        auto network = std::make_unique<Network>();
        network->net = cv::dnn::readNetFromONNX(bytes.constData(), size_t(bytes.size()));
        network->net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        network->net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        // The mask is the graph's one output; asking for it by name runs the
        // whole graph (the default is the last layer, an inner one).
        const std::vector<std::string> outputs = network->net.getUnconnectedOutLayersNames();
        if (outputs.size() != 1) {
            throw cv::Exception(cv::Error::StsError, "not one output", __func__, __FILE__, __LINE__);
        }
        network->output = outputs.front();
        m_network = std::move(network);
    } catch (const cv::Exception &) {
        m_broken = true;
        throw modelFailure();
    }
    return *m_network;
}

std::optional<image::Image> OnnxSegmenter::subjectMask(const image::Image &proxy,
                                                       QSize size,
                                                       const foundation::CancellationToken &cancellation) const
{
    cancellation.throwIfCancelled();
    if (proxy.isNull() || size.isEmpty()) {
        throw maskFailure();
    }
    image::VipsRuntime::ensure();
    cv::Mat blob;
    try {
        blob = inputBlob(proxy, side);
    } catch (const vips::VError &) {
        image::VipsRuntime::fail(cancellation, maskFailure());
    }

    Network &loaded = network();
    // The network's answer as 8-bit alpha, side × side, and how many of its
    // pixels are more likely subject than background.
    std::vector<unsigned char> alpha(size_t(side) * size_t(side));
    qint64 subject = 0;
    {
        const std::lock_guard lock(loaded.pass);
        cancellation.throwIfCancelled();
        try {
            loaded.net.setInput(blob);
            const cv::Mat out = loaded.net.forward(loaded.output);
            if (out.type() != CV_32F || out.total() != alpha.size() || !out.isContinuous()) {
                throw maskFailure();
            }
            const float *probability = out.ptr<float>();
            constexpr float stretch = 255.0f / (1.0f - 2.0f * certainty);
            for (size_t i = 0; i < alpha.size(); ++i) {
                const float p = probability[i];
                subject += p > 0.5f ? 1 : 0;
                alpha[i] = static_cast<unsigned char>(std::lround(std::clamp((p - certainty) * stretch, 0.0f, 255.0f)));
            }
        } catch (const cv::Exception &) {
            throw maskFailure();
        }
    }
    cancellation.throwIfCancelled();

    const double share = double(subject) / double(alpha.size());
    if (share < subjectShareLimit || share > 1.0 - subjectShareLimit) {
        return std::nullopt;
    }
    try {
        // The network's answer is kept (1 MB) and scaled up to the picture's
        // size only as the mask is read: by whoever writes the cut-out, strip
        // by strip, after the network has gone on to the next picture. No
        // full-size buffer is made, and a pass ends with the network.
        const VImage small(
            vips_image_new_from_memory_copy(alpha.data(), alpha.size(), side, side, 1, VIPS_FORMAT_UCHAR));
        if (!small.get_image()) {
            throw vips::VError();
        }
        const VImage mask = image::Resample::toSize(small, size.width(), size.height(), image::Resample::Kernel::linear)
                                .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W));
        return image::Image(mask);
    } catch (const vips::VError &) {
        image::VipsRuntime::fail(cancellation, maskFailure());
    }
}

std::shared_ptr<const ForegroundSegmenter> ForegroundSegmenter::system()
{
    static const auto segmenter = std::make_shared<const OnnxSegmenter>(OnnxSegmenter::defaultFolders());
    return segmenter;
}

} // namespace ostrel::imageedit
