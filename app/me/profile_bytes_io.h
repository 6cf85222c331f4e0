#pragma once

#include "image_picker.h"

#include <QByteArray>
#include <QCoroTask>

namespace tavro {

// The largest picture file an avatar is made from.
inline constexpr qint64 kMaxAvatarFileBytes = 5'242'880;

// The content of a picked picture file. A file above kMaxAvatarFileBytes fails with StateError
// "头像图片不能超过 5 MB" without being read; a file that cannot be read fails with StateError.
QCoro::Task<QByteArray> profileBytes(PickedImage picked);

} // namespace tavro
