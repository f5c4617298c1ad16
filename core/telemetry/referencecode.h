#pragma once

#include <QString>

class QRandomGenerator;

namespace ostrel::telemetry {

// The code a failure is shown with, so that a user's message to support can be
// matched with its error report: "OT-" and six characters of an alphabet
// without the look-alikes I, O, 0 and 1.
class ReferenceCode final {
public:
    ReferenceCode() = delete;

    static constexpr QStringView prefix = u"OT-";
    static constexpr QStringView alphabet = u"ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    static constexpr int length = 6;

    // A fresh code from the system's random source. Any thread.
    static QString make();
    static QString make(QRandomGenerator &random);
    static bool isWellFormed(QStringView code);
};

} // namespace ostrel::telemetry
