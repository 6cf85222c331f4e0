/*
 * Picks a temporary file's extension from the lower-cased MIME type: "Video/WebM" gives webm, an
 * empty or unknown type gives mp4.
 */
#include "video_resource_types.h"

namespace tavro {

QString videoFileExtension(QStringView mime)
{
    const QString lower = mime.toString().toLower();
    if (lower == u"video/webm")
        return QStringLiteral("webm");
    if (lower == u"video/quicktime")
        return QStringLiteral("mov");
    if (lower == u"video/x-msvideo")
        return QStringLiteral("avi");
    return QStringLiteral("mp4");
}

} // namespace tavro
