#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>

Q_MOC_INCLUDE("auth/auth_controller.h")
Q_MOC_INCLUDE("appearance/appearance.h")
Q_MOC_INCLUDE("social/social_controller.h")

namespace tavro {

class Appearance;
class AuthController;
class SocialController;

// Whether `candidate` is a newer version than `own`: both read as whole numbers split at ".",
// the part after a "+" left out, a piece that is no number read as 0, the shorter padded with 0.
bool isNewerVersion(const QString &candidate, const QString &own);
// The same against this client's version.
bool isNewerVersion(const QString &candidate);

// A byte count as the settings show it: "<n> B", then KB, MB and GB with one decimal.
QString fileSizeText(qint64 bytes);

// The outcome line of a version reply. Fails with StateError when "latest_version" is there but
// not text (null counts as absent).
QString updateOutcomeText(const QJsonObject &reply, const QString &ownVersion);

// The hint a report form gets before anything is sent, or null when it may be sent: the id and
// the reason are trimmed, and the reason needs at least 4 UTF-16 units.
QString reportProblem(const QString &targetId, const QString &reason);

// The attachment caches of the session as the storage section reads and clears them.
struct MediaCacheAccess {
    std::function<qint64()> cachedBytes; // the bytes held; 0 when not given
    std::function<qint64()> clear;       // drops them and gives how many went; 0 when not given
};

// The state of one settings page (the index, a section, or the privacy page): the update
// check, the cache clean-up, the report form and the account closing, and the appearance and
// notification switches, which change the shared Appearance and ask for it to be saved
// (appearanceEdited). Work still running when the page goes completes and changes nothing of
// the page.
class SettingsPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavro::AuthController *auth READ auth WRITE setAuth NOTIFY servicesChanged)
    Q_PROPERTY(tavro::SocialController *social READ social WRITE setSocial NOTIFY servicesChanged)
    Q_PROPERTY(tavro::Appearance *appearance READ appearance WRITE setAppearance NOTIFY servicesChanged)
    Q_PROPERTY(QString updateSubtitle READ updateSubtitle NOTIFY changed)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(QString cacheSubtitle READ cacheSubtitle NOTIFY changed)
    Q_PROPERTY(QString clearCacheSubtitle READ clearCacheSubtitle NOTIFY changed)
    Q_PROPERTY(QString reportHint READ reportHint NOTIFY changed)
    Q_PROPERTY(bool reporting READ reporting NOTIFY changed)
    Q_PROPERTY(QString closeStatus READ closeStatus NOTIFY changed)
    Q_PROPERTY(QString versionTitle READ versionTitle CONSTANT)
    Q_PROPERTY(QString notificationPermissionSubtitle READ notificationPermissionSubtitle NOTIFY changed)
    Q_PROPERTY(QVariantList blocks READ blockRows NOTIFY blocksChanged)

public:
    // The theme segments; NoTheme for a stored word that is none of the three.
    enum class ThemeChoice { SystemTheme, LightTheme, DarkTheme, NoTheme };
    Q_ENUM(ThemeChoice)

    static constexpr qint64 kUpdateTimeoutMs = 12'000;

    explicit SettingsPageState(QObject *parent = nullptr);
    ~SettingsPageState() override;

    AuthController *auth() const;
    void setAuth(AuthController *auth);
    SocialController *social() const;
    void setSocial(SocialController *social);
    Appearance *appearance() const;
    void setAppearance(Appearance *appearance);
    // Where the storage section reads and clears the attachment caches; the session's own
    // when none are given.
    void setMediaCache(MediaCacheAccess access);

    // --- texts the index and the sections show ---
    Q_INVOKABLE static tavro::SettingsPageState::ThemeChoice themeChoice(const QString &theme);
    Q_INVOKABLE static QString themeSubtitle(const QString &theme);
    Q_INVOKABLE static QString fontScaleSubtitle(double scale);
    Q_INVOKABLE static QString fontScaleLine(double scale);
    static QString versionTitle();
    // The device list's box in the "devices" section: the window height less 160, never below 0.
    Q_INVOKABLE static double devicesBoxHeight(double windowHeight);
    QString updateSubtitle() const;
    bool checking() const { return _checking; }
    QString cacheSubtitle() const;
    QString clearCacheSubtitle() const;
    const QString &reportHint() const { return _reportHint; }
    bool reporting() const { return _reporting; }
    const QString &closeStatus() const { return _closeStatus; }
    // The notifications row's subtitle, with the push registrar's message when there is one.
    QString notificationPermissionSubtitle() const;
    // The blocklist as the privacy page shows it: one map per entry, "publicId" ("" when absent).
    QVariantList blockRows() const;

    // --- appearance and notifications ---
    Q_INVOKABLE void chooseTheme(tavro::SettingsPageState::ThemeChoice choice);
    Q_INVOKABLE void setFontScale(double scale);
    Q_INVOKABLE void chooseBackground(const QString &id);
    Q_INVOKABLE void setNotifyPreview(bool on);
    Q_INVOKABLE void setNotifySound(bool on);
    Q_INVOKABLE void enableNotifications();

    // --- actions ---
    Q_INVOKABLE void checkUpdate();
    // Clears the caches (after the user confirmed it) and reports what went.
    Q_INVOKABLE void clearCache();
    // Reads the cache total again (the page was drawn anew).
    Q_INVOKABLE void refreshCache();
    // Validates and sends the report; reportSent() asks the page to empty its inputs.
    Q_INVOKABLE void submitReport(const QString &targetId, const QString &reason);
    Q_INVOKABLE void checkClose();
    // Whether the closing may be asked for: false, with the status line set, for an empty
    // password. The password is taken as typed.
    Q_INVOKABLE bool mayClose(const QString &password);
    // Closes the account (after the user confirmed it). The account signs out on success.
    Q_INVOKABLE void closeAccount(const QString &password);
    Q_INVOKABLE void unblock(const QString &publicId);

    QCoro::Task<void> _checkUpdate();
    QCoro::Task<void> _submitReport(QString targetId, QString reason);
    QCoro::Task<void> _checkClose();
    QCoro::Task<void> _closeAccount(QString password);

Q_SIGNALS:
    void servicesChanged();
    void changed();
    // The shared Appearance changed: save it and redraw the application.
    void appearanceEdited();
    void reportSent();
    void blocksChanged();

private:
    void _setUpdateStatus(const QString &text);

    QPointer<AuthController> _auth;
    QPointer<SocialController> _social;
    QPointer<Appearance> _appearance;
    QMetaObject::Connection _contactsLink;
    MediaCacheAccess _cache;
    bool _cacheGiven = false; // by setMediaCache, instead of the session's
    QString _updateStatus; // null until a check ran
    bool _checking = false;
    qint64 _cachedBytes = 0;
    QString _cacheStatus;  // null until a clean-up ran
    QString _reportHint;
    bool _reporting = false;
    QString _closeStatus;
};

} // namespace tavro
