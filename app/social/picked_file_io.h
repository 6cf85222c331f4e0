#pragma once

#include <fenra/encodable_value.h>
#include <fenra/messenger.h>

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tavro {

// A file chosen in the host's open-file dialog. `path` is never empty; `kind` is "image" for
// the image dialog and "file" otherwise.
struct PickedUpload {
    QString name;
    QString mime;
    QString kind;
    QString path;

    bool operator==(const PickedUpload &) const = default;
};

// Where files are chosen: the host's "pick" on the channel "tavro.file_picker", or a fake in
// tests. `pick` gets the call's argument and gives the host's reply value; failures of the
// call reach the caller.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    virtual QCoro::Task<fenra::EncodableValue> pick(fenra::EncodableValue arguments) = 0;
};

// The picker over the engine's messenger. The dialog is modal and takes as long as the user
// does, so the call has no time limit. The messenger must outlive the picker.
class HostFilePicker final : public FilePicker {
public:
    static inline const QString kChannel = QStringLiteral("tavro.file_picker");

    explicit HostFilePicker(fenra::BinaryMessenger *messenger) : _messenger(messenger) {}
    QCoro::Task<fenra::EncodableValue> pick(fenra::EncodableValue arguments) override;

private:
    fenra::BinaryMessenger *_messenger;
};

// The MIME type of a picked file: the host's type (trimmed, as it stands) when it names one
// type ("a/b", no "*"); otherwise by the lower-cased name's ending.
QString mimeFor(const QString &name, const QString &hostType, bool image);

// The picked file in the host's reply; none for null or a reply without a non-empty "path".
std::optional<PickedUpload> pickedUploadOf(const fenra::EncodableValue &reply, bool image);

// Asks the picker for one file: the image dialog when `image` is true.
QCoro::Task<std::optional<PickedUpload>> pickUpload(FilePicker *picker, bool image, bool gallery = false);

} // namespace tavro
