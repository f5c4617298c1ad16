#pragma once

#include "videorowaction.h"

#include <functional>

namespace ostrel::media {

class VideoImageGenerator;

// The "GIF" convert petal for movies: the opening seconds of each dropped
// movie as "<name>.gif", looping without end. Pictures are taken every 1/fps
// seconds from the start, for the shorter of the movie and "max" seconds,
// upright and at most "width" pixels wide (and four times that high), and
// each is shown for 1/fps seconds, so the GIF plays in real time.
class VideoToGIFAction final : public VideoRowAction {
public:
    using VideoRowAction::VideoRowAction;

    // The options as read: each the whole text as a number, else its
    // default (fps 10, width 480, max 10); values the options window cannot
    // produce are brought into range (fps to at most 60, width to 1 to 4096
    // pixels; a value that is not above 0 is its default).
    struct Settings {
        double framesPerSecond = 10;
        int width = 480;
        double longestSeconds = 10;
    };
    static Settings settings(const actions::ActionOptions &options);
    // How many pictures a clip of `seconds` gives: seconds × fps truncated,
    // at least 1.
    static int frameCount(double seconds, double framesPerSecond);

    // Writes `frameCount` pictures of `generator` into a new GIF at `path`,
    // checking for cancellation before each one; a picture that cannot be
    // made is left out. The pictures are made on the calling thread and
    // written on a thread of this call's own, so both run at once.
    // `progress` (called on the calling thread) gets the fraction of
    // pictures made.
    // Throws ActionError::encoderUnavailable("GIF"), cannotWrite(`name`)
    // when writing fails or no picture could be made, CancelledError.
    static void writeGIF(const QString &path,
                         const QString &name,
                         int frameCount,
                         VideoImageGenerator &generator,
                         double framesPerSecond,
                         const actions::ActionContext &context,
                         const std::function<void(double)> &progress);

    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;
};

} // namespace ostrel::media
