#include "social_controller.h"

namespace tavro {

} // namespace tavro
