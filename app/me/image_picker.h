#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace fenra {
class BinaryMessenger;
}

namespace tavro {

class Clock;

// A picture file the user chose.
struct PickedImage {
    QString name;
    QString mime;
    QString path;
};

// Asks the user for a picture file; none when they cancel. Fails when the chooser fails.
class ImagePicker {
public:
    virtual ~ImagePicker() = default;
    virtual QCoro::Task<std::optional<PickedImage>> pickImage() = 0;
};

// The host's open-file dialog (the "pick" method of the channel "tavro.file_picker"), asked
// for pictures with the gallery allowed.
std::unique_ptr<ImagePicker> hostImagePicker(fenra::BinaryMessenger *messenger);

} // namespace tavro
