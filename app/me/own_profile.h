#pragma once

#include "image_picker.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

Q_MOC_INCLUDE("auth/auth_controller.h")
Q_MOC_INCLUDE("screens/tavro_app_state.h")

namespace tavro {

class AuthController;
class TavroAppState;

// The avatar made of picture bytes: the centre square, scaled (nearest neighbour) to
// 256 × 256, without alpha, as PNG. Fails with StateError carrying the sentence for the user:
// more than 5,242,880 bytes; no known picture format, an unreadable header or more than
// 16,000,000 pixels (judged from the header, before decoding); or a picture that does not
// decode.
QByteArray prepareProfileAvatar(const QByteArray &bytes);

// The own profile page's state: the name being edited, a chosen avatar not saved yet, and where
// the page stands against the account's profile revision. The page keeps the user's draft when
// the profile changed elsewhere or a save ended without a confirmed result, and offers an
// explicit reload (resolve) that either discards the draft or keeps it on the newest revision.
// Work still running when the page goes completes in the controller and changes nothing here.
class OwnProfileState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavro::AuthController *auth READ auth WRITE setAuth NOTIFY changed)
    Q_PROPERTY(tavro::TavroAppState *appState READ appState WRITE setAppState NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString draftAvatar READ draftAvatarText NOTIFY changed)
    Q_PROPERTY(QString previewAvatar READ previewAvatarText NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool stale READ stale NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(bool canChoose READ canChoose NOTIFY changed)
    Q_PROPERTY(bool showResolve READ showResolve NOTIFY changed)
    Q_PROPERTY(QString publicIdLine READ publicIdLine NOTIFY changed)

public:
    enum class ResolveAnswer { KeepDraft, ReloadProfile };
    Q_ENUM(ResolveAnswer)

    static constexpr int kMaxNameLength = 64;

    explicit OwnProfileState(QObject *parent = nullptr);
    ~OwnProfileState() override;

    AuthController *auth() const;
    // Set once: fills the name, starts following the account and loads the profile.
    void setAuth(AuthController *auth);
    TavroAppState *appState() const;
    // The host link the avatar chooser asks.
    void setAppState(TavroAppState *state);
    // The avatar chooser; the host's open-file dialog unless a test puts its own in.
    void setPicker(std::shared_ptr<ImagePicker> picker) { _picker = std::move(picker); }

    const QString &name() const { return _name; }
    void setName(const QString &name);
    const std::optional<QByteArray> &draftAvatar() const { return _draftAvatar; }
    QString draftAvatarText() const;
    QString previewAvatarText() const;
    bool saving() const { return _saving; }
    bool loading() const { return _loading; }
    const std::optional<QString> &baseRevision() const { return _baseRevision; }
    bool stale() const { return _stale; }
    bool awaitingConfirmation() const { return _awaitingConfirmation; }
    // Null when there is none.
    const QString &message() const { return _message; }
    bool canSave() const;
    bool canChoose() const { return !_saving && !_loading && _baseRevision.has_value(); }
    bool showResolve() const { return !_message.isNull() || _stale; }
    QString publicIdLine() const;

    Q_INVOKABLE void load();
    Q_INVOKABLE void save();
    Q_INVOKABLE void choose();
    // The preview dialog's answer: "使用头像" (true) makes the prepared picture the draft.
    Q_INVOKABLE void usePreview(bool use);
    // The reload button: an uncertain save is read back at once; otherwise the page asks
    // (resolveDialogRequested) whether to keep the draft.
    Q_INVOKABLE void resolve();
    Q_INVOKABLE void resolveWith(tavro::OwnProfileState::ResolveAnswer answer);

    QCoro::Task<void> _load();
    QCoro::Task<void> _save();
    QCoro::Task<void> _choose();
    QCoro::Task<void> _resolveUncertain();
    QCoro::Task<void> _keepDraft();

Q_SIGNALS:
    void changed();
    void nameChanged();
    // The save went through: the page closes.
    void closeRequested();
    // A prepared avatar waits for the preview dialog's answer.
    void previewReady();
    void resolveDialogRequested();

private:
    void _onAuthChanged();

    QPointer<AuthController> _auth;
    QPointer<TavroAppState> _appState;
    std::shared_ptr<ImagePicker> _picker;
    QMetaObject::Connection _link;
    QString _name;
    std::optional<QByteArray> _draftAvatar;
    std::optional<QByteArray> _preview;
    bool _saving = false;
    bool _loading = true;
    std::optional<QString> _baseRevision;
    bool _stale = false;
    bool _awaitingConfirmation = false;
    QString _message;
};

} // namespace tavro
