/*
 * Writes failures that reach reportSpawnFailure() to the tavro.async log category as warnings.
 */
#include "async.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAsync, "tavro.async")

namespace tavro::detail {

void reportSpawnFailure(std::exception_ptr error)
{
    qCWarning(lcAsync).noquote() << "background task failed:" << errorText(error);
}

} // namespace tavro::detail
