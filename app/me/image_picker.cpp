/*
 * Turns one call on the host's file channel into an awaitable picture choice; a reply that is no
 * map, or that has no path, comes back as no picture.
 */
#include "image_picker.h"

#include "notify/host_channel_io.h"

namespace tavro {

namespace {

class HostImagePicker final : public ImagePicker {
public:
    explicit HostImagePicker(fenra::BinaryMessenger *messenger) : _messenger(messenger) {}

    QCoro::Task<std::optional<PickedImage>> pickImage() override
    {
        fenra::EncodableMap arguments{{"image", true}, {"camera", false}, {"gallery", true}};
        fenra::EncodableValue argumentValue(std::move(arguments));
        const fenra::EncodableValue reply = co_await callHost(_messenger, QStringLiteral("tavro.file_picker"),
                                                              QStringLiteral("pick"), std::move(argumentValue));
        const auto *map = reply.getIf<fenra::EncodableMap>();
        if (!map)
            co_return std::nullopt; // cancelled
        // A missing or non-text field becomes empty text, so the path alone decides whether a
        // picture was chosen; name and mime may be empty. The lambda points into reply, which must
        // stay alive beside it.
        auto text = [map](const char *key) {
            const fenra::EncodableValue *value = map->find(QString::fromLatin1(key));
            return value && value->isString() ? value->toString() : QString();
        };
        PickedImage picked{text("name"), text("mime"), text("path")};
        if (picked.path.isEmpty())
            co_return std::nullopt;
        co_return picked;
    }

private:
    // Not owned: it must still exist whenever pickImage() runs.
    fenra::BinaryMessenger *_messenger;
};

} // namespace

std::unique_ptr<ImagePicker> hostImagePicker(fenra::BinaryMessenger *messenger)
{
    return std::make_unique<HostImagePicker>(messenger);
}

} // namespace tavro
