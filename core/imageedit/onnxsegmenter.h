#pragma once

#include "foregroundsegmenter.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

namespace ostrel::imageedit {

// Finds subjects with ISNet, a salient-object segmentation network, run by
// OpenCV's DNN module. The model is data outside the program:
// scripts/install-model puts "isnet.onnx" and its manifest "isnet.json"
// (file name, size, SHA-256) into a model folder; without them the segmenter
// is not available and nothing is ever fetched.
//
// Threads and lifetime: any thread may ask for masks. The network is loaded
// on the first request, on that request's (worker) thread, after its bytes
// match the manifest's digest; it is loaded once per segmenter, and requests
// arriving meanwhile wait for it. One network runs one pass at a time, so
// requests take turns at it; a pass uses OpenCV's own thread pool, which is
// set once to the machine's cores (several files at once queue at the
// network instead of each starting a team of threads). A model that fails
// to load makes the segmenter unavailable for the rest of the process.
class OnnxSegmenter final : public ForegroundSegmenter {
public:
    // The network's input and output are side × side.
    static constexpr int side = 1024;
    // "No subject": fewer than this share of the network's pixels, or more
    // than 1 minus it, are more likely subject than background. Below it a
    // "subject" is a speck smaller than 1/14 of the picture each way; above
    // it there is no background left to remove.
    static constexpr double subjectShareLimit = 0.005;
    // The network's answers (0 background … 1 subject) within this of either
    // end count as certain: it never answers exactly 0 or 1, and without
    // this a faint veil (up to 2 % opaque) would stay over the background
    // and the background would show through a subject's inside. Between,
    // the answer is stretched to an alpha of 0 … 255, so edges stay soft.
    static constexpr float certainty = 0.04f;

    // Looks for the model in `folders`, in order.
    explicit OnnxSegmenter(QStringList folders);
    ~OnnxSegmenter() override;
    Q_DISABLE_COPY_MOVE(OnnxSegmenter)

    // True when a folder holds a manifest and the model file of the size it
    // records (the digest is checked when the network is loaded), and no
    // load has failed.
    bool isAvailable() const override;
    int workingSide() const override { return side; }
    // Throws ActionError::unsupportedInput when the model is not there,
    // ActionError::failed with the localised "model" text when it cannot
    // be loaded, ActionError::failed("mask") when a pass fails, and
    // CancelledError before or after the pass (a pass itself runs to its
    // end: OpenCV offers no way to stop it).
    std::optional<image::Image> subjectMask(const image::Image &proxy,
                                            QSize size,
                                            const foundation::CancellationToken &cancellation) const override;

    // The model folders of this installation, in the order they are tried:
    // "OstrelTools/models" in the user's data folder, then in each of the
    // system's data folders, then the folder the build was configured with.
    static QStringList defaultFolders();

private:
    struct Model {
        QString path;
        qint64 bytes = 0;
        QString sha256; // hexadecimal, lower case
    };
    struct Network;

    std::optional<Model> locate() const;
    Network &network() const;

    const QStringList m_folders;
    mutable std::mutex m_loadMutex;
    mutable std::unique_ptr<Network> m_network; // guarded by m_loadMutex until set
    mutable std::atomic<bool> m_broken { false };
};

} // namespace ostrel::imageedit
