#pragma once

#include <QString>

namespace ostrel::actions {

// An error of a subsystem beside the actions (the media-link client, the
// download engine) that describes itself in the interface language of the
// moment it is asked, so a message shown later follows a language change.
// describeError() prefers this description over the exception's what().
class LocalisedError {
public:
    virtual ~LocalisedError() = default;
    virtual QString errorDescription() const = 0;

protected:
    LocalisedError() = default;
    LocalisedError(const LocalisedError &) = default;
    LocalisedError &operator=(const LocalisedError &) = default;
};

} // namespace ostrel::actions
