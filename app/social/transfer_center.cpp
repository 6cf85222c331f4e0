/*
 * Tracks at most one file transfer per conversation and derives the strip's state, text and
 * progress from the entry of the conversation now set. Picking a file and retrying a failed one
 * both end in _send(), which stores the entry, uploads through the social controller and then
 * removes the entry or marks it failed. Since objects can go away and entries can change while a
 * coroutine waits, it holds QPointers and looks things up again after each wait.
 */
#include "transfer_center.h"

#include "core/async.h"
#include "core/errors.h"

namespace tavro {

void TransferCenter::setSocial(SocialController *social)
{
    if (_social == social)
        return;
    _social = social;
    // Transfers belong to the controller that ran them. An upload still under way finds its entry
    // gone and leaves the strip alone.
    _files.clear();
    Q_EMIT socialChanged();
    Q_EMIT stripChanged();
}

void TransferCenter::setConversationId(const QString &conversationId)
{
    if (_conversationId == conversationId)
        return;
    // Only the view moves; transfers of other conversations stay in _files and show again on
    // return.
    _conversationId = conversationId;
    Q_EMIT stripChanged();
}

TransferCenter::StripState TransferCenter::stripState() const
{
    const auto it = _files.constFind(_conversationId);
    return it == _files.cend() ? StripState::NoTransfer : it->state;
}

QString TransferCenter::stripText() const
{
    const auto it = _files.constFind(_conversationId);
    if (it == _files.cend())
        return {};
    if (it->state == StripState::SendFailed)
        return QStringLiteral("文件发送失败，可重试");
    // The last percent sign is literal: a.pdf at 40 reads "正在上传 a.pdf (40%)".
    return QStringLiteral("正在上传 %1 (%2%)").arg(it->file.name).arg(it->percent);
}

qreal TransferCenter::stripProgress() const
{
    const auto it = _files.constFind(_conversationId);
    // -1 means there is no progress to show: no transfer, a failed one, or one still at 0. From 1
    // percent on the value runs from 0.01 upwards.
    if (it == _files.cend() || it->state != StripState::Sending || it->percent < 1)
        return -1;
    return it->percent / 100.0;
}

QString TransferCenter::pickFailureText(std::exception_ptr failure)
{
    QString text = errorText(failure);
    if (text.startsWith(u"Bad state: "))
        text = text.mid(11);
    text = text.trimmed();
    return text.isEmpty() ? kPickFailed : text;
}

void TransferCenter::pickAndSend(bool image)
{
    spawn(pickAndSendNow(image));
}

void TransferCenter::retry()
{
    spawn(retryNow());
}

void TransferCenter::downloadCard(const QString &attachmentId, const QString &fileName)
{
    if (_social)
        spawn(_social->downloadFileCard(attachmentId, fileName));
}

QCoro::Task<void> TransferCenter::pickAndSendNow(bool image)
{
    QPointer<TransferCenter> self(this);
    QPointer<SocialController> social = _social;
    if (!social)
        co_return;
    std::optional<PickedUpload> picked;
    try {
        picked = co_await social->pickUpload(image);
    } catch (...) {
        if (social)
            social->setErrorText(pickFailureText(std::current_exception()));
        co_return;
    }
    // The picker may stay open for long, so the objects and the open thread are checked again. An
    // empty pick ends quietly, without an error text.
    if (!picked || !self || !social || !social->thread()->isOpen())
        co_return;
    // Read after the pick: the file goes to the thread open now, not to the one open when the
    // picker was started.
    const QString conversationId = social->thread()->openConversationId();
    co_await _send(conversationId, *picked);
}

QCoro::Task<void> TransferCenter::retryNow()
{
    const auto it = _files.constFind(_conversationId);
    if (!_social || it == _files.cend() || it->state != StripState::SendFailed)
        co_return;
    // The file goes where it was chosen: only while that conversation is the open one.
    if (_social->thread()->openConversationId() != _conversationId)
        co_return;
    // Copied before _send() runs, because its insert overwrites the entry that `it` points to.
    const QString conversationId = _conversationId;
    const PickedUpload file = it->file;
    co_await _send(conversationId, file);
}

// The parameters are taken by value so that the coroutine owns them across its wait.
QCoro::Task<void> TransferCenter::_send(QString conversationId, PickedUpload file)
{
    QPointer<TransferCenter> self(this);
    QPointer<SocialController> social = _social;
    if (!social)
        co_return;
    // Replaces an earlier entry of this conversation, so a retry starts again at 0 percent.
    _files.insert(conversationId, FileTransfer{file, StripState::Sending, 0});
    Q_EMIT stripChanged();
    // Progress is of this file alone: another upload elsewhere writes the shared line, not
    // this strip.
    std::function<void(int)> onProgress = [self, conversationId](int percent) {
        if (!self)
            return;
        auto it = self->_files.find(conversationId);
        // A report for a removed entry or with an unchanged percent is ignored, which spares the
        // strip needless updates.
        if (it == self->_files.end() || it->percent == percent)
            return;
        it->percent = percent;
        if (conversationId == self->_conversationId)
            Q_EMIT self->stripChanged();
    };
    // The call is given no conversation id; here the id only keys the strip's entry. Callers
    // therefore pass the conversation that is open.
    const bool sent = co_await social->sendLocalFile(file.path, file.name, file.kind, file.mime, onProgress);
    if (!self)
        co_return;
    auto it = _files.find(conversationId);
    if (it == _files.end() || it->file != file)
        co_return; // another file of this conversation took its place
    // Success removes the entry and so hides the transfer; failure keeps it with its file, which
    // retryNow() needs.
    if (sent)
        _files.erase(it);
    else
        it->state = StripState::SendFailed;
    Q_EMIT stripChanged();
}

} // namespace tavro
