#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace fenra {
class BinaryMessenger;
}

namespace tavro {

// The outcome of saving or sharing a PNG image, with the sentence the user sees.
struct ImageExportResult {
    bool ok = false;
    QString message;
};

// The files the friend pages reach: picking a picture to read a code from, and saving or
// sharing the own card. The pages get one from the shell; tests hand them a fake.
class FriendFiles : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The home shell hands the friend pages their files.")

public:
    using QObject::QObject;

    // The full path of the picture chosen in the open-file dialog; none when it was
    // cancelled. A failure of the dialog's host is thrown (HostCallError).
    virtual QCoro::Task<std::optional<QString>> pickImage() = 0;
    virtual QCoro::Task<ImageExportResult> saveImagePng(QByteArray bytes, QString fileName) = 0;
    // `text` is a caption for sharing; on the desktop sharing saves the file and shows it in
    // its folder.
    virtual QCoro::Task<ImageExportResult> shareImagePng(QByteArray bytes, QString fileName, QString text) = 0;
};

// The folder images are saved to: Pictures/Tavro under USERPROFILE, or HOME when USERPROFILE
// is not set; the system temporary folder when that value is empty.
QString picturesDir();

// Writes `bytes` to `folder`/`fileName` (replacing a file of that name), creating the folder.
// The outcome names the saved file, or says why saving failed. A name that is not one plain
// file name is refused.
ImageExportResult writeImagePng(const QString &folder, const QByteArray &bytes, const QString &fileName);

// The product's files: the host's open-file dialog over `messenger`, and the pictures folder.
class HostFriendFiles : public FriendFiles {
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit HostFriendFiles(fenra::BinaryMessenger *messenger, QObject *parent = nullptr);

    QCoro::Task<std::optional<QString>> pickImage() override;
    QCoro::Task<ImageExportResult> saveImagePng(QByteArray bytes, QString fileName) override;
    QCoro::Task<ImageExportResult> shareImagePng(QByteArray bytes, QString fileName, QString text) override;

private:
    fenra::BinaryMessenger *_messenger;
};

} // namespace tavro
