/*
 * Hands out one process-wide segmenter, built on the first call to system() and shared from then
 * on, whose mask requests all end in an exception.
 */
#include "unavailablesegmenter.h"

#include "actions/actionerror.h"

namespace ostrel::imageedit {

std::optional<image::Image> UnavailableSegmenter::subjectMask(const image::Image &,
                                                              const foundation::CancellationToken &) const
{
    throw actions::ActionError::unsupportedInput();
}

std::shared_ptr<const ForegroundSegmenter> ForegroundSegmenter::system()
{
    static const auto segmenter = std::make_shared<const UnavailableSegmenter>();
    return segmenter;
}

} // namespace ostrel::imageedit
