#include "auth_screens.h"

#include "auth/auth_controller.h"
#include "core/async.h"
#include "validation/field_validators.h"

namespace tavro {

AuthForm::AuthForm(QObject *parent)
    : QObject(parent)
{
}

void AuthForm::setAuth(AuthController *auth)
{
    if (auth == _auth)
        return;
    if (_auth)
        disconnect(_auth, nullptr, this, nullptr);
    _auth = auth;
    if (_auth)
        connect(_auth, &AuthController::changed, this, &AuthForm::changed);
    Q_EMIT changed();
}

void AuthForm::setText(const QString &key, const QString &text)
{
    _texts.insert(key, text);
    if (_errors.remove(key))
        Q_EMIT changed();
}

QVariantMap AuthForm::errors() const
{
    QVariantMap out;
    for (auto it = _errors.cbegin(); it != _errors.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

void AuthForm::setPasswordVisible(bool visible)
{
    if (visible == _passwordVisible)
        return;
    _passwordVisible = visible;
    Q_EMIT changed();
}

QString AuthForm::passwordTooltip() const
{
    return _passwordVisible ? QStringLiteral("隐藏密码") : QStringLiteral("显示密码");
}

void AuthForm::setUseEmail(bool useEmail)
{
    if (useEmail == _useEmail)
        return;
    _useEmail = useEmail;
    _errors.remove(_contactKey);
    Q_EMIT changed();
}

QString AuthForm::contactLabel() const
{
    return _useEmail ? QStringLiteral("邮箱") : QStringLiteral("手机号");
}

QString AuthForm::switchLabel() const
{
    return _useEmail ? QStringLiteral("使用邮箱") : QStringLiteral("使用手机号");
}

bool AuthForm::busy() const
{
    return _auth && _auth->busy();
}

QString AuthForm::submitText() const
{
    if (busy())
        return QStringLiteral("请稍候…");
    return codeStep() ? codeStepText() : firstStepText();
}

QString AuthForm::authError() const
{
    return _auth ? _auth->errorMessage() : QString();
}

bool AuthForm::showErrors(const QHash<QString, std::optional<QString>> &errors)
{
    bool any = false;
    for (auto it = errors.cbegin(); it != errors.cend(); ++it) {
        if (it.value()) {
            _errors.insert(it.key(), *it.value());
            any = true;
        } else {
            _errors.remove(it.key());
        }
    }
    Q_EMIT changed();
    return any;
}

void AuthForm::setCodeStep(bool on)
{
    if (on == _codeStep)
        return;
    _codeStep = on;
    Q_EMIT changed();
}

QCoro::Task<void> AuthForm::_completeStep(QCoro::Task<bool> step)
{
    QPointer<AuthForm> self(this);
    const bool ok = co_await std::move(step);
    if (!self)
        co_return;
    if (ok)
        Q_EMIT finished();
    Q_EMIT changed();
}

QCoro::Task<void> AuthForm::_codeStepAfter(QCoro::Task<void> start)
{
    QPointer<AuthForm> self(this);
    co_await std::move(start);
    if (self && _auth && _auth->hasChallenge())
        setCodeStep(true);
}

// --- login ---

bool LoginForm::codeStep() const
{
    return _auth && _auth->awaitingDeviceCode();
}

void LoginForm::submit()
{
    if (!_auth || busy())
        return;
    if (codeStep()) {
        if (showErrors({{QStringLiteral("loginDeviceCode"), FieldValidators::otp(text("loginDeviceCode"))}}))
            return;
        spawn(_completeStep(_auth->verifyDevice(trimmed(QStringLiteral("loginDeviceCode")))));
        return;
    }
    const QString id = text(QStringLiteral("loginPublicId"));
    const QString password = text(QStringLiteral("loginPassword"));
    const std::optional<QString> passwordError =
        password.isEmpty() ? std::optional<QString>(QStringLiteral("请输入密码")) : std::nullopt;
    if (showErrors({{QStringLiteral("loginPublicId"), FieldValidators::loginId(id)},
                    {QStringLiteral("loginPassword"), passwordError}}))
        return;
    // The id goes out exactly as typed.
    spawn(_completeStep(_auth->login(id, password)));
}

void LoginForm::backFromCode()
{
    if (!_auth || busy())
        return;
    _auth->cancelDeviceVerification();
    showErrors({{QStringLiteral("loginDeviceCode"), std::nullopt}});
}

// --- registration ---

RegisterForm::RegisterForm(QObject *parent)
    : AuthForm(parent)
{
    _contactKey = QStringLiteral("registerContact");
}

void RegisterForm::submit()
{
    if (!_auth || busy())
        return;
    if (codeStep()) {
        if (showErrors({{QStringLiteral("registerCode"), FieldValidators::otp(text("registerCode"))}}))
            return;
        spawn(_completeStep(_auth->registerConfirm(trimmed(QStringLiteral("registerCode")))));
        return;
    }
    const QString password = text(QStringLiteral("registerPassword"));
    if (showErrors({{QStringLiteral("registerPublicId"), FieldValidators::publicId(text("registerPublicId"))},
                    {QStringLiteral("registerPassword"), FieldValidators::newPassword(password)},
                    {QStringLiteral("registerContact"), FieldValidators::contact(text("registerContact"), useEmail())}}))
        return;
    const QString contact = trimmed(QStringLiteral("registerContact"));
    spawn(_codeStepAfter(_auth->registerStart(useEmail() ? contact : QString(), password,
                                              useEmail() ? QString() : contact,
                                              trimmed(QStringLiteral("registerPublicId")))));
}

// --- password reset ---

ForgotForm::ForgotForm(QObject *parent)
    : AuthForm(parent)
{
    _contactKey = QStringLiteral("forgotContact");
}

void ForgotForm::submit()
{
    if (!_auth || busy())
        return;
    if (codeStep()) {
        const QString password = text(QStringLiteral("forgotPassword"));
        if (showErrors({{QStringLiteral("forgotCode"), FieldValidators::otp(text("forgotCode"))},
                        {QStringLiteral("forgotPassword"), FieldValidators::newPassword(password)}}))
            return;
        spawn(_completeStep(_auth->resetPassword(trimmed(QStringLiteral("forgotCode")), password)));
        return;
    }
    if (showErrors({{QStringLiteral("forgotContact"), FieldValidators::contact(text("forgotContact"), useEmail())}}))
        return;
    const QString contact = trimmed(QStringLiteral("forgotContact"));
    spawn(_codeStepAfter(_auth->forgot(useEmail() ? contact : QString(), useEmail() ? QString() : contact)));
}

} // namespace tavro
