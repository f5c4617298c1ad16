#include "signatureplacement.h"

#include "foundation/posixformat.h"

#include <limits>

namespace ostrel::pdf {

QString SignaturePlacement::encode(const QList<SignaturePlacement> &placements)
{
    QStringList items;
    items.reserve(placements.size());
    for (const SignaturePlacement &placement : placements) {
        items.append(QString::number(placement.page) + u':' + placement.rect.string());
    }
    return items.join(u';');
}

QList<SignaturePlacement> SignaturePlacement::decode(QStringView text)
{
    QList<SignaturePlacement> placements;
    for (QStringView item : text.split(u';', Qt::SkipEmptyParts)) {
        // The page text is never empty: a ":" at the very start is part of it
        // (and so makes it unreadable), never the separator.
        const qsizetype colon = item.indexOf(u':', 1);
        if (colon < 0 || colon + 1 >= item.size()) {
            continue;
        }
        const auto page = foundation::parseWholeNumber(item.left(colon));
        if (!page || *page < 0 || *page > std::numeric_limits<int>::max()) {
            continue;
        }
        const auto rect = imageedit::NormalizedRect::parse(item.mid(colon + 1));
        if (!rect) {
            continue;
        }
        placements.append(SignaturePlacement { static_cast<int>(*page), *rect });
    }
    return placements;
}

} // namespace ostrel::pdf
