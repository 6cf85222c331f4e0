/*
 * Drives the scan page and the own-card page as coroutines that may outlive the page that started
 * them. Scanning funnels pasted text, picked pictures and live scans into _applyRaw(), which asks
 * the social controller for a preview; numbered runs let a newer operation overrule an older one.
 * Exporting works the other way round: a busy flag turns away a second request until _finish() has
 * encoded the card, handed it to the files object and reported. After each wait both check that
 * the page still exists before touching its members.
 */
#include "friend_qr_pages.h"

#include "auth/auth_controller.h"
#include "core/async.h"
#include "core/user_paths_io.h"
#include "friend_qr_decode.h"
#include "friends_list_view.h"
#include "notify/host_channel_io.h"
#include "validation/friend_code.h"

#include <QBuffer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace tavro {

namespace {

const QString kUnrecognised = QStringLiteral("无法识别该二维码。");

// An empty array stands for a failed encoding; _finish() tests for it.
QByteArray encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

} // namespace

// --- scan page ---

ScanFriendState::ScanFriendState(QObject *parent)
    : QObject(parent)
{
}

void ScanFriendState::setSocial(SocialController *social)
{
    if (social == _social)
        return;
    _social = social;
    if (social)
        social->clearSearch(false);
    Q_EMIT socialChanged();
}

void ScanFriendState::setFiles(FriendFiles *files)
{
    if (files == _files)
        return;
    _files = files;
    Q_EMIT filesChanged();
}

// Takes over the page's state and returns the number that end() must present. If a pick holds run
// 1 and a pasted code starts run 2, end(1) is ignored and the page stays busy until end(2).
int ScanFriendState::begin()
{
    _busy = true;
    _hint = QString();
    Q_EMIT stateChanged();
    return ++_run;
}

void ScanFriendState::end(int run, const QString &hint)
{
    // A newer operation owns the page's state.
    if (run != _run)
        return;
    _busy = false;
    _hint = hint;
    Q_EMIT stateChanged();
}

void ScanFriendState::applyRaw(const QString &text)
{
    spawn(_applyRaw(text));
}

QCoro::Task<void> ScanFriendState::_applyRaw(QString text)
{
    const int run = begin();
    QPointer<ScanFriendState> self(this);
    // The controller can go away during the wait while the page lives on, so it is tracked
    // separately and tested again afterwards.
    QPointer<SocialController> social = _social;
    if (!social) {
        end(run, kUnrecognised);
        co_return;
    }
    const bool found = co_await social->previewFriendQr(text);
    if (!self)
        co_return;
    QString hint;
    if (!found) {
        // The most specific reason wins: the lookup's own message, then the controller's error,
        // then the general sentence. A found code leaves the hint empty.
        hint = social ? social->contacts()->searchMessage() : QString();
        if (hint.isEmpty() && social)
            hint = social->errorText();
        if (hint.isEmpty())
            hint = kUnrecognised;
    }
    end(run, hint);
}

void ScanFriendState::pickImage()
{
    spawn(_pickImage());
}

QCoro::Task<void> ScanFriendState::_pickImage()
{
    const int run = begin();
    QPointer<ScanFriendState> self(this);
    QPointer<FriendFiles> files = _files;
    QString hint = kUnrecognised;
    try {
        // Thrown so that a lack of files ends in the handler below; NoHost is not an ErrorReply,
        // so the hint says the picture could not be read.
        if (!files)
            throw HostCallError(HostCallError::Reason::NoHost, QStringLiteral("没有宿主程序。"));
        const std::optional<QString> path = co_await files->pickImage();
        if (!self)
            co_return;
        if (!path) {
            end(run, QStringLiteral("未选择图片。"));
            co_return;
        }
        // Read and decoded on a worker thread, within the size and pixel limits.
        const FriendQrImageRead read = co_await readFriendQrImage(*path);
        if (!self)
            co_return;
        switch (read.outcome) {
        case FriendQrImageRead::Outcome::Empty:
            end(run, QStringLiteral("无法读取二维码图片。"));
            co_return;
        case FriendQrImageRead::Outcome::TooLarge:
            end(run, QStringLiteral("图片过大，请选择较小的二维码图片。"));
            co_return;
        case FriendQrImageRead::Outcome::NoCode:
            end(run, kUnrecognised);
            co_return;
        case FriendQrImageRead::Outcome::Text:
            break;
        }
        // A newer operation may have started during the pick or the decoding. Without this check
        // the old picture's text would reach the input field, and _applyRaw() would take the state
        // away from the newer run.
        if (run != _run)
            co_return;
        Q_EMIT inputRead(read.text);
        // _applyRaw() begins and ends a run of its own, which makes this one stale, so no end()
        // follows here.
        co_await _applyRaw(read.text);
        co_return;
    } catch (const HostCallError &e) {
        hint = e.reason() == HostCallError::Reason::ErrorReply && e.message().contains(u"permission_denied")
            ? QStringLiteral("未获得相机权限，可从相册识别或粘贴二维码内容。")
            : QStringLiteral("无法读取所选图片。");
    } catch (...) {
        hint = kUnrecognised;
    }
    // The exception may arrive after the page is gone, hence the test before end().
    if (self)
        end(run, hint);
}

void ScanFriendState::liveScanEnded(const QString &text)
{
    if (!text.isEmpty()) {
        applyRaw(text);
        return;
    }
    // Beginning a run just to end it raises the run number, so an operation still under way cannot
    // overwrite this hint or clear a later busy state.
    const int run = begin();
    end(run, QStringLiteral("已取消扫码。"));
}

// --- own QR card ---

MyQrState::MyQrState(QObject *parent)
    : QObject(parent)
{
}

QString MyQrState::fileNameFor(const QString &publicId)
{
    const QString name = QStringLiteral("Tavro-") + publicId + QStringLiteral(".png");
    return isPlainName(name) ? name : QStringLiteral("Tavro.png");
}

void MyQrState::setAuth(AuthController *auth)
{
    if (auth == _auth)
        return;
    // The replaced controller must stop signalling, or its changes would still be announced as
    // this page's.
    disconnect(_authConnection);
    _auth = auth;
    if (auth)
        _authConnection = connect(auth, &AuthController::changed, this, &MyQrState::authChanged);
    Q_EMIT authChanged();
}

void MyQrState::setFiles(FriendFiles *files)
{
    if (files == _files)
        return;
    _files = files;
    Q_EMIT filesChanged();
}

QString MyQrState::publicId() const
{
    return _auth ? _auth->publicId() : QString();
}

QString MyQrState::payload() const
{
    // Without a controller the id is empty and this is the bare prefix.
    return QString::fromUtf16(kFriendCodePrefix) + publicId();
}

QString MyQrState::name() const
{
    const QString display = _auth ? _auth->displayName().trimmed() : QString();
    // A display name of nothing but spaces counts as missing, and the id takes its place.
    return display.isEmpty() ? publicId() : display;
}

QString MyQrState::shownId() const
{
    return QStringLiteral("Tavro：") + publicId();
}

QString MyQrState::avatarPng() const
{
    return _auth ? _auth->avatarPng().value_or(QString()) : QString();
}

void MyQrState::copyId() const
{
    copyPlainText(publicId());
}

// Only _finish() clears the flag, so each call that returns true must be followed by finish() or
// captureFailed(); otherwise later exports stay refused.
bool MyQrState::begin()
{
    if (_busy)
        return false;
    _busy = true;
    Q_EMIT busyChanged();
    return true;
}

void MyQrState::finish(Export action, const QImage &image)
{
    spawn(_finish(action, image));
}

QCoro::Task<void> MyQrState::_finish(Export action, QImage image)
{
    QPointer<MyQrState> self(this);
    QString text;
    // A failed capture skips the export but still runs to the end, where busy is released.
    if (image.isNull()) {
        text = QStringLiteral("二维码还没有准备好，请稍后重试");
    } else {
        const QByteArray bytes = co_await QtConcurrent::run(encodePng, image);
        image = QImage(); // released, whatever the encoder gave
        if (!self)
            co_return;
        if (bytes.isEmpty()) {
            text = QStringLiteral("二维码还没有准备好，请稍后重试");
        } else if (!_files) {
            text = QStringLiteral("操作失败，请重试");
        } else {
            // Whatever the files object throws becomes a message, so control still reaches the
            // release of busy below.
            try {
                QPointer<FriendFiles> files = _files;
                // The local variable hides the member function of the same name, hence the
                // explicit this.
                const QString fileName = this->fileName();
                ImageExportResult result;
                if (action == Export::Save) {
                    result = co_await files->saveImagePng(bytes, fileName);
                } else {
                    const QString caption = QStringLiteral("扫一扫，添加我为 Tavro 好友：") + shownId();
                    result = co_await files->shareImagePng(bytes, fileName, caption);
                }
                text = result.message;
            } catch (...) {
                text = QStringLiteral("操作失败，请重试");
            }
        }
    }
    // Saving or sharing may have suspended again, so the earlier check no longer holds.
    if (!self)
        co_return;
    // Busy is cleared before the message goes out, so a handler of message() can already begin
    // another export.
    _busy = false;
    Q_EMIT busyChanged();
    if (!text.isEmpty())
        Q_EMIT message(text);
}

} // namespace tavro
