/*
 * Backs the settings page: plain helpers turn versions, sizes and report input into text, and the
 * page state passes edits and requests on to the account, session and appearance objects it is
 * given. Those are held weakly, so methods check for them before use. Long requests run as spawned
 * coroutines that keep a weak pointer to the page and test it after waiting, before they touch its
 * fields. Results land in status strings, and changed() makes the views read them again. Sending a
 * report, unblocking and closing the account need a session attached first.
 */
#include "me_settings.h"

#include <QPointer>

#include "api/api_exception.h"
#include "appearance/appearance.h"
#include "auth/auth_controller.h"
#include "config.h"
#include "core/async.h"
#include "core/errors.h"
#include "social/social_controller.h"

#include <QJsonValue>

#include <cmath>

namespace tavro {

namespace {

// Gives at least one number, since splitting empty text still yields one piece. "1.4.2+57" becomes
// 1, 4, 2, while "2.x" becomes 2, 0; a piece too large for 64 bits also reads as 0.
QList<qint64> versionNumbers(const QString &version)
{
    const QString core = version.section(QLatin1Char('+'), 0, 0);
    QList<qint64> numbers;
    for (const QString &piece : core.split(QLatin1Char('.'))) {
        bool ok = false;
        const qint64 n = piece.toLongLong(&ok, 10);
        numbers.append(ok ? n : 0);
    }
    return numbers;
}

QString oneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace

bool isNewerVersion(const QString &candidate, const QString &own)
{
    const QList<qint64> a = versionNumbers(candidate);
    const QList<qint64> b = versionNumbers(own);
    // The first differing position decides: 1.10.0 beats 1.9.3 because 10 > 9 as numbers, though
    // not as text. 1.2 and 1.2.0 run through as equal, and equal is not newer.
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qint64 x = i < a.size() ? a.at(i) : 0;
        const qint64 y = i < b.size() ? b.at(i) : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

bool isNewerVersion(const QString &candidate)
{
    return isNewerVersion(candidate, AppConfig::appVersion());
}

QString fileSizeText(qint64 bytes)
{
    constexpr double kKiB = 1024.0;
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    // The limits are powers of two, 2^20 for MB and 2^30 for GB, so 1536 gives "1.5 KB" and
    // 1048576 gives "1.0 MB".
    if (bytes < (qint64(1) << 20))
        return oneDecimal(bytes / kKiB) + QStringLiteral(" KB");
    if (bytes < (qint64(1) << 30))
        return oneDecimal(bytes / (kKiB * kKiB)) + QStringLiteral(" MB");
    return oneDecimal(bytes / (kKiB * kKiB * kKiB)) + QStringLiteral(" GB");
}

QString updateOutcomeText(const QJsonObject &reply, const QString &ownVersion)
{
    const QJsonValue latestValue = reply.value(QLatin1String("latest_version"));
    // Absent and null pass, and toString() then gives empty text, so an empty latest below means
    // that no version was named.
    if (!latestValue.isUndefined() && !latestValue.isNull() && !latestValue.isString())
        throw StateError(QStringLiteral("版本信息格式不正确"));
    const QString latest = latestValue.toString();
    const QString upToDate = QStringLiteral("已是最新版本（%1）").arg(ownVersion);
    // Tested before any comparison, so a required update is announced even when the named version
    // is not newer or none is named. Only a JSON true counts; the text "true" or the number 1 does
    // not.
    if (reply.value(QLatin1String("update_required")) == QJsonValue(true))
        return QStringLiteral("需要更新到 ") + (latest.isEmpty() ? QStringLiteral("最新版本") : latest);
    if (latest.isEmpty())
        return upToDate;
    if (isNewerVersion(latest, ownVersion))
        return QStringLiteral("发现新版本 %1（当前 %2）").arg(latest, ownVersion);
    return upToDate;
}

QString reportProblem(const QString &targetId, const QString &reason)
{
    if (targetId.trimmed().isEmpty())
        return QStringLiteral("请输入要举报的 Tavro ID");
    // The size is taken after trimming, so " ab " counts 2 and is refused while "spam" counts 4
    // and passes.
    if (reason.trimmed().size() < 4)
        return QStringLiteral("请简要说明举报原因（至少 4 个字）");
    return {};
}

SettingsPageState::SettingsPageState(QObject *parent) : QObject(parent) {}

SettingsPageState::~SettingsPageState() = default;

AuthController *SettingsPageState::auth() const
{
    return _auth;
}

SocialController *SettingsPageState::social() const
{
    return _social;
}

Appearance *SettingsPageState::appearance() const
{
    return _appearance;
}

void SettingsPageState::setAuth(AuthController *auth)
{
    if (auth == _auth)
        return;
    _auth = auth;
    Q_EMIT servicesChanged();
}

void SettingsPageState::setSocial(SocialController *social)
{
    if (social == _social)
        return;
    // Cut before the new link is stored, or the old session's contacts would keep announcing block
    // changes to this page.
    disconnect(_contactsLink);
    _social = social;
    if (social) {
        _contactsLink = connect(social->contacts(), &Contacts::changed, this, &SettingsPageState::blocksChanged);
    }
    // The session's attachment caches, unless others were given.
    if (!_cacheGiven) {
        // The functions outlive this call, so they hold a weak pointer and report 0 once the
        // session is gone instead of reaching into a deleted object. A null session gives the same
        // zeros.
        QPointer<SocialController> session = social;
        _cache = {[session] { return session ? session->transfers()->cachedBytes() : 0; },
                  [session] { return session ? session->clearCaches() : 0; }};
    }
    refreshCache();
    Q_EMIT servicesChanged();
    Q_EMIT blocksChanged();
}

void SettingsPageState::setAppearance(Appearance *appearance)
{
    if (appearance == _appearance)
        return;
    _appearance = appearance;
    Q_EMIT servicesChanged();
}

// From here on setSocial leaves the cache functions alone, whichever of the two is called first.
void SettingsPageState::setMediaCache(MediaCacheAccess access)
{
    _cache = std::move(access);
    _cacheGiven = true;
    refreshCache();
}

SettingsPageState::ThemeChoice SettingsPageState::themeChoice(const QString &theme)
{
    if (theme == QLatin1String("system"))
        return ThemeChoice::SystemTheme;
    if (theme == QLatin1String("light"))
        return ThemeChoice::LightTheme;
    if (theme == QLatin1String("dark"))
        return ThemeChoice::DarkTheme;
    return ThemeChoice::NoTheme;
}

QString SettingsPageState::themeSubtitle(const QString &theme)
{
    switch (themeChoice(theme)) {
    case ThemeChoice::LightTheme:
        return QStringLiteral("浅色");
    case ThemeChoice::DarkTheme:
        return QStringLiteral("深色");
    case ThemeChoice::SystemTheme:
    case ThemeChoice::NoTheme:
        break;
    }
    return QStringLiteral("跟随系统");
}

QString SettingsPageState::fontScaleSubtitle(double scale)
{
    // Rounded rather than cut: 1.15 * 100 comes out just below 115 in binary floating point, and
    // truncation would show 114%.
    return QString::number(std::lround(scale * 100)) + QLatin1Char('%');
}

QString SettingsPageState::fontScaleLine(double scale)
{
    return QStringLiteral("字体大小 ") + oneDecimal(scale);
}

QString SettingsPageState::versionTitle()
{
    return QStringLiteral("Tavro %1 · 构建 %2").arg(AppConfig::appVersion(), AppConfig::buildStamp());
}

double SettingsPageState::devicesBoxHeight(double windowHeight)
{
    return std::max(0.0, windowHeight - 160);
}

QString SettingsPageState::updateSubtitle() const
{
    // Null, not emptiness, marks that no check has run; the default text goes as soon as
    // _checkUpdate sets its progress line.
    return _updateStatus.isNull() ? QStringLiteral("查看是否有新版本") : _updateStatus;
}

QString SettingsPageState::cacheSubtitle() const
{
    return fileSizeText(_cachedBytes) + QStringLiteral("（图片与语音，仅保存在内存中）");
}

QString SettingsPageState::clearCacheSubtitle() const
{
    return _cacheStatus.isNull() ? QStringLiteral("不会删除聊天记录或登录状态") : _cacheStatus;
}

QString SettingsPageState::notificationPermissionSubtitle() const
{
    QString text = QStringLiteral("Android 需通知权限；iPhone PWA 需主屏幕图标并在系统设置允许通知。");
    const QString push = _social ? _social->remotePushMessage() : QString();
    if (!push.isEmpty())
        text += QLatin1Char('\n') + push;
    return text;
}

QVariantList SettingsPageState::blockRows() const
{
    QVariantList rows;
    if (!_social)
        return rows;
    // An entry without a text id still produces a row, so rows and blocklist entries match one for
    // one.
    for (const QJsonObject &entry : _social->contacts()->blocks()) {
        const QJsonValue id = entry.value(QLatin1String("public_id"));
        rows.append(QVariantMap{{QStringLiteral("publicId"), id.isString() ? id.toString() : QString()}});
    }
    return rows;
}

void SettingsPageState::chooseTheme(ThemeChoice choice)
{
    if (!_appearance)
        return;
    switch (choice) {
    case ThemeChoice::SystemTheme:
        _appearance->setTheme(QStringLiteral("system"));
        break;
    case ThemeChoice::LightTheme:
        _appearance->setTheme(QStringLiteral("light"));
        break;
    case ThemeChoice::DarkTheme:
        _appearance->setTheme(QStringLiteral("dark"));
        break;
    case ThemeChoice::NoTheme:
        return;
    }
    Q_EMIT appearanceEdited();
}

void SettingsPageState::setFontScale(double scale)
{
    if (!_appearance)
        return;
    _appearance->setFontScale(scale);
    Q_EMIT appearanceEdited();
}

void SettingsPageState::chooseBackground(const QString &id)
{
    if (!_appearance)
        return;
    _appearance->setChatBg(id);
    Q_EMIT appearanceEdited();
}

void SettingsPageState::setNotifyPreview(bool on)
{
    // Both holders of the switch are told, each on its own if the other is missing, so the
    // appearance and the running session agree.
    if (_appearance)
        _appearance->setNotifyPreview(on);
    if (_social)
        _social->setNotifyPreview(on);
    Q_EMIT appearanceEdited();
}

void SettingsPageState::setNotifySound(bool on)
{
    if (_appearance)
        _appearance->setNotifySound(on);
    if (_social)
        _social->setNotifySound(on);
    Q_EMIT appearanceEdited();
}

void SettingsPageState::enableNotifications()
{
    if (!_social)
        return;
    QPointer<SettingsPageState> self(this);
    // The lambda must capture nothing: its object dies when this method returns, and a suspended
    // coroutine would then read dead captures. Its parameters are copied into the coroutine frame
    // instead.
    auto run = [](QPointer<SocialController> social, QPointer<SettingsPageState> page) -> QCoro::Task<void> {
        co_await social->enableNotifications();
        if (page)
            Q_EMIT page->changed(); // the push registrar's message
    };
    spawn(run(_social, self));
}

void SettingsPageState::checkUpdate()
{
    if (_checking)
        return;
    spawn(_checkUpdate());
}

QCoro::Task<void> SettingsPageState::_checkUpdate()
{
    // Tested again because this coroutine is public and can be awaited without checkUpdate(). No
    // wait lies between this test and setting _checking, so a second call during the request ends
    // here.
    if (!_auth || _checking)
        co_return;
    QPointer<SettingsPageState> self(this);
    _checking = true;
    _updateStatus = QStringLiteral("正在检查…");
    Q_EMIT changed();
    // The account's client and clock are shared, so the request may outlive this page.
    const std::shared_ptr<ApiClient> api = _auth->sharedApi();
    const std::shared_ptr<Clock> clock = _auth->sharedClock();
    const QString ownVersion = AppConfig::appVersion();
    const QString path = QStringLiteral("/app/version?platform=%1&version=%2").arg(AppConfig::appPlatform(), ownVersion);
    QString outcome;
    try {
        auto request = [](std::shared_ptr<ApiClient> client, QString target) -> QCoro::Task<QJsonObject> {
            co_return co_await client->send(HttpMethod::Get, std::move(target));
        };
        // The limit is 12 seconds, measured by a clock passed as a bare pointer; the local
        // shared_ptr keeps that clock alive through the wait. A malformed version throws inside
        // the try and so still ends in an outcome line.
        const QJsonObject reply = co_await withTimeout(clock.get(), kUpdateTimeoutMs, request(api, path));
        outcome = updateOutcomeText(reply, ownVersion);
    } catch (const TimeoutError &) {
        outcome = QStringLiteral("检查超时，请稍后重试");
    } catch (...) {
        outcome = QStringLiteral("检查失败，请检查网络后重试");
    }
    if (!self)
        co_return;
    _checking = false;
    _updateStatus = outcome;
    Q_EMIT changed();
}

void SettingsPageState::refreshCache()
{
    const qint64 bytes = _cache.cachedBytes ? _cache.cachedBytes() : 0;
    if (bytes == _cachedBytes)
        return;
    _cachedBytes = bytes;
    Q_EMIT changed();
}

void SettingsPageState::clearCache()
{
    const qint64 freed = _cache.clear ? _cache.clear() : 0;
    _cacheStatus = QStringLiteral("已清理 ") + fileSizeText(freed);
    // Read again rather than set to 0, as clear() reports what went and not what remains.
    // changed() follows even when the total stays the same, since the status text is new.
    _cachedBytes = _cache.cachedBytes ? _cache.cachedBytes() : 0;
    Q_EMIT changed();
}

void SettingsPageState::submitReport(const QString &targetId, const QString &reason)
{
    if (_reporting)
        return;
    spawn(_submitReport(targetId, reason));
}

QCoro::Task<void> SettingsPageState::_submitReport(QString targetId, QString reason)
{
    const QString id = targetId.trimmed();
    const QString why = reason.trimmed();
    // Validation comes before the session test, so bad input gets its hint even without a session.
    if (const QString problem = reportProblem(id, why); !problem.isNull()) {
        _reportHint = problem;
        Q_EMIT changed();
        co_return;
    }
    if (!_social || _reporting)
        co_return;
    QPointer<SettingsPageState> self(this);
    _reporting = true;
    _reportHint.clear();
    Q_EMIT changed();
    QString hint;
    bool sent = false;
    try {
        co_await _social->reportUser(id, why);
        sent = true;
        hint = QStringLiteral("举报已提交，感谢你的反馈");
    } catch (const ApiException &failure) {
        hint = failure.message();
    } catch (...) {
        hint = QStringLiteral("提交失败，请稍后重试");
    }
    if (!self)
        co_return;
    _reporting = false;
    _reportHint = hint;
    Q_EMIT changed();
    // Sent last, when reporting is false again and the hint is set; a failed report leaves the
    // page's inputs for another try.
    if (sent)
        Q_EMIT reportSent();
}

void SettingsPageState::checkClose()
{
    spawn(_checkClose());
}

QCoro::Task<void> SettingsPageState::_checkClose()
{
    if (!_social)
        co_return;
    QPointer<SettingsPageState> self(this);
    const QString text = co_await _social->closeCheck();
    if (!self)
        co_return;
    _closeStatus = text;
    Q_EMIT changed();
}

bool SettingsPageState::mayClose(const QString &password)
{
    if (!password.isEmpty())
        return true;
    _closeStatus = QStringLiteral("请输入当前密码以确认注销。");
    Q_EMIT changed();
    return false;
}

void SettingsPageState::closeAccount(const QString &password)
{
    if (!mayClose(password))
        return;
    spawn(_closeAccount(password));
}

QCoro::Task<void> SettingsPageState::_closeAccount(QString password)
{
    if (!_social)
        co_return;
    QPointer<SettingsPageState> self(this);
    try {
        co_await _social->closeAccount(password);
    } catch (...) {
        // The text must be taken inside the handler, where current_exception() still refers to
        // this failure. On success no status is written.
        const QString text = SocialController::failureText(std::current_exception());
        if (self) {
            _closeStatus = text;
            Q_EMIT changed();
        }
    }
}

void SettingsPageState::unblock(const QString &publicId)
{
    if (!_social)
        return;
    // A failed request leaves the entry: the lists are reloaded only after success.
    spawn(_social->unblockUser(publicId), [](std::exception_ptr) {});
}

} // namespace tavro
