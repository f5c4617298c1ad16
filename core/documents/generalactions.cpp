/*
 * Builds the Zip and Extract actions anew on each call, in list order.
 */
#include "generalactions.h"

#include "unzipaction.h"
#include "zipaction.h"

namespace ostrel::documents {

QList<actions::ActionPtr> GeneralActions::all()
{
    return { std::make_shared<ZipAction>(), std::make_shared<UnzipAction>() };
}

} // namespace ostrel::documents
