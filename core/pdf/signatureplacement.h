#pragma once

#include "imageedit/normalizedrect.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace ostrel::pdf {

// One stamp of the signature: a page (counted from 0) and where on it, in
// fractions of the page as it is shown (after its rotation), origin at the
// top-left. Pure values; any thread.
struct SignaturePlacement {
    int page = 0;
    imageedit::NormalizedRect rect;

    bool operator==(const SignaturePlacement &) const = default;

    // The "placements" option: "page:x,y,w,h" per stamp, the rectangle with
    // five decimals in the POSIX locale, joined by ";" in list order
    // ("0:0.10000,0.75000,0.30000,0.08000;2:…"). Empty for no stamps.
    static QString encode(const QList<SignaturePlacement> &placements);

    // Reads that text back, in its order. Items that are empty, whose page is
    // not a whole number of 0 or more (an optional sign, then digits), or
    // whose rectangle does not read (NormalizedRect::parse) are left out;
    // nothing here fails.
    static QList<SignaturePlacement> decode(QStringView text);
};

} // namespace ostrel::pdf
