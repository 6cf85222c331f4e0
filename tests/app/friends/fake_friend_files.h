#pragma once

#include "friends/friend_files.h"
#include "notify/host_channel_io.h"

#include <QList>

#include <functional>

namespace tavro::test {

// Files for the friend pages: the picked path (or a cancel, or a host failure) is scripted;
// exports are recorded and answered with the same sentences the product writes.
class FakeFriendFiles : public FriendFiles {
public:
    struct Export {
        QString kind; // "save" or "share"
        QByteArray bytes;
        QString fileName;
        QString text;
    };

    std::optional<QString> picked;
    std::optional<HostCallError> pickFailure;
    QList<Export> exports;

    QCoro::Task<std::optional<QString>> pickImage() override
    {
        if (pickFailure)
            throw *pickFailure;
        co_return picked;
    }
    QCoro::Task<ImageExportResult> saveImagePng(QByteArray bytes, QString fileName) override
    {
        exports.append({QStringLiteral("save"), bytes, fileName, {}});
        co_return ImageExportResult{true, QStringLiteral("已保存到 ") + fileName};
    }
    QCoro::Task<ImageExportResult> shareImagePng(QByteArray bytes, QString fileName, QString text) override
    {
        exports.append({QStringLiteral("share"), bytes, fileName, text});
        co_return ImageExportResult{true, QStringLiteral("图片已保存，并打开了所在文件夹，可从这里发送给好友")};
    }
};

} // namespace tavro::test
