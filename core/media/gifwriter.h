#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

namespace ostrel::media {

// An animated GIF written picture by picture, looping without end: our
// counterpart of an image destination for GIF. Each picture gets a palette of
// its own, chosen from its colours (so nothing waits for the whole movie and
// memory stays at a few pictures), is ordered-dithered into it and is shown
// for 1/fps seconds (delays are whole hundredths of a second, rounded so the
// animation keeps real time). FFmpeg's palette filters and GIF encoder do
// the work.
//
// The file is created exclusively at `path` (never through an existing name
// or link) and is not removed here: the caller's write-or-remove step
// deletes a failed output. One thread at a time.
class GifWriter final {
public:
    // Throws ActionError::encoderUnavailable("GIF") when this build cannot
    // write GIF; ActionError::cannotWrite(displayName) when the file cannot be
    // created.
    GifWriter(const QString &path, const QString &displayName, QSize size, double framesPerSecond);
    ~GifWriter();
    GifWriter(const GifWriter &) = delete;
    GifWriter &operator=(const GifWriter &) = delete;

    // Adds the next picture; one of another size is scaled to the GIF's.
    // Throws ActionError::cannotWrite(displayName) when writing fails.
    void addImage(const QImage &image);
    int imageCount() const;
    // Writes what the encoder still holds and the file's end. Throws
    // ActionError::cannotWrite(displayName) when writing fails or no picture
    // was added.
    void finalize();

private:
    class Engine;
    std::unique_ptr<Engine> m_engine;
};

} // namespace ostrel::media
