/*
 * Asks the host for one file and turns its loosely typed reply into a PickedUpload. pickUpload
 * builds the arguments and awaits the picker, pickedUploadOf checks the reply field by field, and
 * mimeFor settles the type. The same `image` flag goes through all of them, choosing the dialog,
 * the kind and the fallback type.
 */
#include "picked_file_io.h"

#include "notify/host_channel_io.h"

namespace tavro {

QCoro::Task<fenra::EncodableValue> HostFilePicker::pick(fenra::EncodableValue arguments)
{
    const QString method = QStringLiteral("pick");
    co_return co_await callHost(_messenger, kChannel, method, std::move(arguments));
}

QString mimeFor(const QString &name, const QString &hostType, bool image)
{
    const QString host = hostType.trimmed();
    if (!host.isEmpty() && host.contains(u'/') && !host.contains(u'*'))
        return host;
    // Lower-casing lets "Photo.PNG" match ".png" and give "image/png".
    const QString lower = name.toLower();
    static const std::pair<const char16_t *, const char *> kByEnding[] = {
        {u".png", "image/png"},   {u".jpg", "image/jpeg"}, {u".jpeg", "image/jpeg"}, {u".gif", "image/gif"},
        {u".webp", "image/webp"}, {u".bmp", "image/bmp"},  {u".txt", "text/plain"},
    };
    for (const auto &[ending, type] : kByEnding) {
        if (lower.endsWith(QStringView(ending)))
            return QString::fromLatin1(type);
    }
    // With no known ending the dialog decides: JPEG for the image dialog, plain bytes for the
    // other.
    return image ? QStringLiteral("image/jpeg") : QStringLiteral("application/octet-stream");
}

std::optional<PickedUpload> pickedUploadOf(const fenra::EncodableValue &reply, bool image)
{
    if (!reply.isMap())
        return std::nullopt;
    const fenra::EncodableMap &map = reply.toMap();
    const fenra::EncodableValue path = map.value(QStringLiteral("path"));
    if (!path.isString() || path.toString().isEmpty())
        return std::nullopt;
    PickedUpload picked;
    picked.path = path.toString();
    const fenra::EncodableValue name = map.value(QStringLiteral("name"));
    if (name.isString()) {
        picked.name = name.toString();
    } else {
        // Works on a copy, so `path` keeps its own separators. "C:\a\b.png" becomes "C:/a/b.png"
        // and gives "b.png"; without a separator lastIndexOf is -1, and -1 + 1 = 0 keeps the whole
        // text.
        const QString slashed = QString(picked.path).replace(u'\\', u'/');
        picked.name = slashed.mid(slashed.lastIndexOf(u'/') + 1);
    }
    const fenra::EncodableValue mime = map.value(QStringLiteral("mime"));
    picked.mime = mimeFor(picked.name, mime.isString() ? mime.toString() : QString(), image);
    picked.kind = image ? QStringLiteral("image") : QStringLiteral("file");
    return picked;
}

QCoro::Task<std::optional<PickedUpload>> pickUpload(FilePicker *picker, bool image, bool gallery)
{
    // A missing picker is an error rather than an empty result, because empty stands for a reply
    // without a file.
    if (!picker)
        throw HostCallError(HostCallError::Reason::NoHost, QStringLiteral("没有宿主程序。"));
    fenra::EncodableMap arguments;
    arguments.insert(QStringLiteral("image"), image);
    arguments.insert(QStringLiteral("camera"), false);
    arguments.insert(QStringLiteral("gallery"), gallery);
    fenra::EncodableValue argument(std::move(arguments));
    const fenra::EncodableValue reply = co_await picker->pick(std::move(argument));
    co_return pickedUploadOf(reply, image);
}

} // namespace tavro
