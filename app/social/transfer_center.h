#pragma once

#include "picked_file_io.h"
#include "social_controller.h"
#include "transfers.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tavro {

// The screens' entry points for attachments: the composer's image and file buttons
// (pickAndSend), the thread's transfer strip for the conversation shown (state, progress,
// retry of a failed file), and the file card's download with its true outcome.
//
// The strip follows each file from the conversation it was chosen in: switching away and
// back shows that conversation's own file, not the last transfer of the session.
class TransferCenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavro::SocialController *social READ social WRITE setSocial NOTIFY socialChanged)
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY stripChanged)
    Q_PROPERTY(tavro::TransferCenter::StripState stripState READ stripState NOTIFY stripChanged)
    Q_PROPERTY(QString stripText READ stripText NOTIFY stripChanged)
    Q_PROPERTY(qreal stripProgress READ stripProgress NOTIFY stripChanged)

public:
    // The strip of the conversation shown: nothing, a file going up, or a failed file that
    // can be sent again (Retry).
    enum class StripState { NoTransfer, Sending, SendFailed };
    Q_ENUM(StripState)

    static inline const QString kPickFailed = QStringLiteral("无法选择或发送文件，请重试。");

    using QObject::QObject;

    SocialController *social() const { return _social; }
    void setSocial(SocialController *social);
    const QString &conversationId() const { return _conversationId; }
    void setConversationId(const QString &conversationId);

    StripState stripState() const;
    // "正在上传 <name> (<percent>%)" while sending, the failure line after a failure.
    QString stripText() const;
    // 0..1 while sending; -1 while nothing is sent yet (an indeterminate bar).
    qreal stripProgress() const;

    // Opens the open-file dialog (images only when `image`) and sends the chosen file into
    // the open conversation. A failed pick goes to the controller's error line.
    Q_INVOKABLE void pickAndSend(bool image);
    // Sends the failed file of the conversation shown again, from the chunk that failed.
    Q_INVOKABLE void retry();
    // Downloads a file card's attachment; the outcome is the controller's
    // transfers().cardDownload(id).
    Q_INVOKABLE void downloadCard(const QString &attachmentId, const QString &fileName);

    // The error line of a failed pick: the failure's text without "Bad state: ", trimmed, or
    // kPickFailed when nothing is left.
    static QString pickFailureText(std::exception_ptr failure);

    // The awaitable forms, for tests.
    QCoro::Task<void> pickAndSendNow(bool image);
    QCoro::Task<void> retryNow();

Q_SIGNALS:
    void socialChanged();
    void stripChanged();

private:
    struct FileTransfer {
        PickedUpload file;
        StripState state = StripState::Sending;
        int percent = 0;
    };
    QCoro::Task<void> _send(QString conversationId, PickedUpload file);

    QPointer<SocialController> _social;
    QString _conversationId;
    QHash<QString, FileTransfer> _files; // by conversation id; the last file of each
};

} // namespace tavro
