/*
 * Finishes at once with false, without suspending or contacting any service.
 */
#include "build_check_io.h"

namespace tavro {

QCoro::Task<bool> checkForNewBuild()
{
    co_return false;
}

} // namespace tavro
