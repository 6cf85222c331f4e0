/*
 * Edits the user's own profile as a draft, name and picture, on top of the revision last read from
 * the account. Loading fixes that base revision, saving sends the draft with it, and a foreign
 * change in between marks the draft stale, which blocks saving. resolve() and resolveWith() lead
 * out of that by reloading the profile or by keeping the draft on a newer base. A chosen picture
 * passes a size check, a square crop and a preview before it joins the draft. Coroutines hold weak
 * pointers to page and account and test them after waiting, as either can go.
 */
#include "own_profile.h"

#include "auth/auth_controller.h"
#include "core/async.h"
#include "core/errors.h"
#include "profile_bytes_io.h"
#include "screens/tavro_app_state.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace tavro {

namespace {

constexpr qint64 kMaxAvatarPixels = 16'000'000;
constexpr int kAvatarSide = 256;

const QString kUnconfirmed = QStringLiteral("尚未观察到保存，可安全重试同一提交");
const QString kConfirmed = QStringLiteral("已确认保存，可以返回");

// The sentence of a failure for the page's line: an error's own message, else its text form.
QString failureMessage(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Error &error) {
        return error.message();
    } catch (...) {
        return errorText(std::current_exception());
    }
}

} // namespace

QByteArray prepareProfileAvatar(const QByteArray &bytes)
{
    if (bytes.size() > kMaxAvatarFileBytes)
        throw StateError(QStringLiteral("头像图片不能超过 5 MB"));
    const QString tooLarge = QStringLiteral("请选择不超过 1600 万像素的图片");
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    if (QImageReader::imageFormat(&buffer).isEmpty())
        throw StateError(tooLarge);
    buffer.seek(0);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // The size is asked for before decoding, so a huge picture is refused without its pixels being
    // read; one that gives no size is refused too. 4000 x 3000 is 12 million and passes, 5000 x
    // 4000 is 20 million and fails. The qint64 cast keeps the product from overflowing int.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxAvatarPixels)
        throw StateError(tooLarge);
    QImage picture = reader.read();
    if (picture.isNull())
        throw StateError(QStringLiteral("无法读取该图片"));
    // Takes the largest centred square: 4000 x 3000 gives side 3000 at x 500, y 0. Being square
    // already, it scales to 256 x 256 without distortion, and RGB888 then drops any alpha channel.
    const int side = std::min(picture.width(), picture.height());
    const QRect centre((picture.width() - side) / 2, (picture.height() - side) / 2, side, side);
    const QImage square = picture.copy(centre)
                              .scaled(kAvatarSide, kAvatarSide, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                              .convertToFormat(QImage::Format_RGB888);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!square.save(&out, "PNG"))
        throw StateError(QStringLiteral("无法读取该图片"));
    return png;
}

OwnProfileState::OwnProfileState(QObject *parent) : QObject(parent) {}

OwnProfileState::~OwnProfileState()
{
    // The base class would cut the link only after this class's members are destroyed; doing it
    // here keeps _onAuthChanged from running on them.
    disconnect(_link);
}

void OwnProfileState::setAuth(AuthController *auth)
{
    // While an account is held, another one or null is ignored, so a draft cannot move between
    // accounts.
    if (!auth || _auth)
        return;
    _auth = auth;
    const QString display = auth->displayName();
    setName(!display.isEmpty() ? display : auth->publicId());
    _link = connect(auth, &AuthController::changed, this, &OwnProfileState::_onAuthChanged);
    Q_EMIT changed();
    load();
}

AuthController *OwnProfileState::auth() const
{
    return _auth;
}

TavroAppState *OwnProfileState::appState() const
{
    return _appState;
}

void OwnProfileState::setAppState(TavroAppState *state)
{
    if (state == _appState)
        return;
    _appState = state;
    if (state && !_picker)
        _picker = hostImagePicker(state->messenger());
    Q_EMIT changed();
}

void OwnProfileState::setName(const QString &name)
{
    const QString limited = name.left(kMaxNameLength);
    if (limited == _name)
        return;
    _name = limited;
    Q_EMIT nameChanged();
}

QString OwnProfileState::draftAvatarText() const
{
    return _draftAvatar ? QString::fromLatin1(_draftAvatar->toBase64()) : QString();
}

QString OwnProfileState::previewAvatarText() const
{
    return _preview ? QString::fromLatin1(_preview->toBase64()) : QString();
}

bool OwnProfileState::canSave() const
{
    // Without a base revision there is nothing to save against, and an Uncertain save has to be
    // settled through resolve() first.
    return !_saving && !_loading && _baseRevision && !_stale && _auth
        && _auth->profileSaveState() != AuthController::ProfileSaveState::Uncertain;
}

QString OwnProfileState::publicIdLine() const
{
    return QStringLiteral("用户 ID：") + (_auth ? _auth->publicId() : QString());
}

void OwnProfileState::load()
{
    spawn(_load());
}

QCoro::Task<void> OwnProfileState::_load()
{
    if (!_auth)
        co_return;
    QPointer<OwnProfileState> self(this);
    QPointer<AuthController> auth = _auth;
    // While this is set _onAuthChanged returns at once, so changes announced during the reload do
    // not mark the draft stale.
    _loading = true;
    Q_EMIT changed();
    co_await auth->reloadProfile();
    if (!self || !auth)
        co_return;
    _message = auth->profileError().isEmpty() ? QString() : auth->profileError();
    if (!auth->profileError().isEmpty() || !auth->revision()) {
        if (_message.isNull())
            _message = QStringLiteral("无法读取最新资料，请重试");
        // canSave() is false without a base revision; the name and the draft picture stay as they
        // are.
        _baseRevision.reset();
        _loading = false;
        Q_EMIT changed();
        co_return;
    }
    setName(auth->displayName());
    _baseRevision = auth->revision();
    _draftAvatar.reset();
    _stale = false;
    _loading = false;
    Q_EMIT changed();
}

void OwnProfileState::_onAuthChanged()
{
    if (_loading || !_auth)
        return;
    using State = AuthController::ProfileSaveState;
    const State state = _auth->profileSaveState();
    // Confirmed is tested first: its revision may differ from the base, and the last branch would
    // then call the draft stale. It becomes the new base instead. Conflict makes the draft stale
    // even when the revision still equals the base.
    if (state == State::Confirmed) {
        _baseRevision = _auth->revision();
        _stale = false;
        _message = _awaitingConfirmation ? kConfirmed : QString();
        _awaitingConfirmation = false;
    } else if (_awaitingConfirmation && state == State::Retryable) {
        _message = kUnconfirmed;
    } else if (state != State::Conflict && _auth->revision() == _baseRevision) {
        Q_EMIT changed(); // the save state itself may have moved
        return;
    } else {
        _stale = true;
    }
    Q_EMIT changed();
}

void OwnProfileState::save()
{
    spawn(_save());
}

QCoro::Task<void> OwnProfileState::_save()
{
    if (_saving || _loading || _stale || !_baseRevision || !_auth)
        co_return;
    const QString trimmed = _name.trimmed();
    if (trimmed.isEmpty())
        co_return;
    QPointer<OwnProfileState> self(this);
    QPointer<AuthController> auth = _auth;
    _saving = true;
    _message.clear();
    Q_EMIT changed();
    std::optional<QString> avatar;
    if (_draftAvatar)
        avatar = QString::fromLatin1(_draftAvatar->toBase64());
    // Copied before the wait, because _onAuthChanged can move _baseRevision while the save runs.
    const std::optional<QString> base = _baseRevision;
    std::exception_ptr failure;
    try {
        co_await auth->saveProfile(trimmed, avatar, base);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    _saving = false;
    if (!failure) {
        Q_EMIT changed();
        Q_EMIT closeRequested();
        co_return;
    }
    if (auth) {
        // Remembers that the outcome is open, so a later Confirmed or Retryable state gets its own
        // message in _onAuthChanged.
        _awaitingConfirmation = auth->profileSaveState() == AuthController::ProfileSaveState::Uncertain;
        _message = !auth->profileError().isEmpty() ? auth->profileError() : failureMessage(failure);
    }
    Q_EMIT changed();
}

void OwnProfileState::choose()
{
    if (!canChoose())
        return;
    spawn(_choose());
}

QCoro::Task<void> OwnProfileState::_choose()
{
    if (!_picker)
        co_return;
    QPointer<OwnProfileState> self(this);
    // This shared copy keeps the picker alive while the user is choosing, even if the page goes.
    const std::shared_ptr<ImagePicker> picker = _picker;
    QByteArray prepared;
    try {
        const std::optional<PickedImage> picked = co_await picker->pickImage();
        if (!picked)
            co_return;
        const QByteArray bytes = co_await profileBytes(*picked);
        prepared = prepareProfileAvatar(bytes);
    } catch (...) {
        if (self) {
            _message = failureMessage(std::current_exception());
            Q_EMIT changed();
        }
        co_return;
    }
    if (!self)
        co_return;
    _preview = prepared;
    Q_EMIT changed();
    Q_EMIT previewReady();
}

void OwnProfileState::usePreview(bool use)
{
    if (!_preview)
        return;
    if (use)
        _draftAvatar = _preview;
    _preview.reset();
    Q_EMIT changed();
}

void OwnProfileState::resolve()
{
    if (_saving || _loading || !_auth)
        return;
    // An uncertain save is settled by reading the profile again; other states need the user's
    // choice between reloading and keeping the draft.
    if (_auth->profileSaveState() == AuthController::ProfileSaveState::Uncertain) {
        spawn(_resolveUncertain());
        return;
    }
    Q_EMIT resolveDialogRequested();
}

QCoro::Task<void> OwnProfileState::_resolveUncertain()
{
    QPointer<OwnProfileState> self(this);
    QPointer<AuthController> auth = _auth;
    // _loading is not set here, so an account change announced during this reload still reaches
    // _onAuthChanged, which moves the base revision on Confirmed.
    co_await auth->reloadProfile();
    if (!self || !auth)
        co_return;
    using State = AuthController::ProfileSaveState;
    const State state = auth->profileSaveState();
    if (state == State::Confirmed)
        _message = kConfirmed;
    else if (state == State::Retryable)
        _message = kUnconfirmed;
    else
        _message = auth->profileError().isEmpty() ? QString() : auth->profileError();
    Q_EMIT changed();
}

void OwnProfileState::resolveWith(ResolveAnswer answer)
{
    if (!_auth)
        return;
    _auth->abandonPendingProfile();
    if (answer == ResolveAnswer::ReloadProfile)
        load();
    else
        spawn(_keepDraft());
}

QCoro::Task<void> OwnProfileState::_keepDraft()
{
    QPointer<OwnProfileState> self(this);
    QPointer<AuthController> auth = _auth;
    _loading = true;
    Q_EMIT changed();
    co_await auth->reloadProfile();
    if (!self || !auth)
        co_return;
    _loading = false;
    _message = auth->profileError().isEmpty() ? QString() : auth->profileError();
    // Unlike _load(), this keeps the typed name and the draft picture and moves only the base, so
    // the next save is sent against the revision just read. After a failed reload the base and the
    // stale mark stay as they were.
    if (_message.isNull()) {
        _baseRevision = auth->revision();
        _stale = false;
    }
    Q_EMIT changed();
}

} // namespace tavro
