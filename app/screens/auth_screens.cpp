/*
 * Runs the sign-in forms: each submit() validates the fields of the current step, then spawns a
 * controller request and lets a shared coroutine handle the result. _completeStep reports the end
 * of a flow, while _codeStepAfter moves registration and reset on to their code step. Login has no
 * step of its own and reads it from the controller. Both coroutines check that the form still
 * exists after waiting, since the screen may close meanwhile.
 */
#include "auth_screens.h"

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
    // Without this the previous controller would go on driving the form through _authChanged.
    if (_auth)
        disconnect(_auth, nullptr, this, nullptr);
    _auth = auth;
    if (_auth)
        connect(_auth, &AuthController::changed, this, &AuthForm::_authChanged);
    // Only recorded here, with no fields emptied: a login form given a controller that already
    // awaits a device code keeps what was typed.
    _lastCodeStep = codeStep();
    Q_EMIT changed();
}

void AuthForm::_authChanged()
{
    // The login's code step follows the controller: each time it begins, it starts empty.
    const bool step = codeStep();
    if (step && !_lastCodeStep)
        codeStepBegan();
    _lastCodeStep = step;
    Q_EMIT changed();
}

void AuthForm::setField(FormField &field, const QString &text)
{
    // Setting the same text again still goes through while an error is shown, so that the error is
    // cleared.
    if (text == field.text && field.error.isEmpty())
        return;
    field.text = text;
    field.error.clear();
    Q_EMIT fieldsChanged();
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
    // `_contact` is null in the login form, which has no contact field.
    if (_contact && !_contact->error.isEmpty()) {
        _contact->error.clear();
        Q_EMIT fieldsChanged();
    }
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
    // The waiting text wins over the text of either step.
    if (busy())
        return QStringLiteral("请稍候…");
    return codeStep() ? codeStepText() : firstStepText();
}

QString AuthForm::authError() const
{
    return _auth ? _auth->errorMessage() : QString();
}

bool AuthForm::showErrors(std::initializer_list<std::pair<FormField *, std::optional<QString>>> errors)
{
    bool any = false;
    // Every field is assigned without stopping at the first error, so all errors show together and
    // a field that has become valid loses its old one.
    for (const auto &[field, error] : errors) {
        field->error = error.value_or(QString());
        any = any || error.has_value();
    }
    Q_EMIT fieldsChanged();
    return any;
}

void AuthForm::setCodeStep(bool on)
{
    if (on == _codeStep)
        return;
    _codeStep = on;
    // The fields are emptied before changed() announces the step. Leaving the step does not touch
    // them.
    if (on)
        codeStepBegan();
    Q_EMIT changed();
}

void AuthForm::codeStepBegan()
{
    for (FormField *field : codeStepFields())
        *field = FormField();
    Q_EMIT fieldsChanged();
}

QCoro::Task<void> AuthForm::_completeStep(QCoro::Task<bool> step)
{
    // Taken before the wait, because `this` may be gone when the reply arrives.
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
    // The start returns no result, so the challenge is the sign of success. `_auth` is tested
    // again because the controller may also have gone during the wait.
    if (self && _auth && _auth->hasChallenge())
        setCodeStep(true);
}

namespace {

std::optional<QString> passwordPresent(const QString &password)
{
    // Not trimmed: a password made of spaces counts as present. The rules for new passwords are
    // not applied at login.
    if (password.isEmpty())
        return QStringLiteral("请输入密码");
    return std::nullopt;
}

} // namespace

// --- login ---

bool LoginForm::codeStep() const
{
    return _auth && _auth->awaitingDeviceCode();
}

void LoginForm::submit()
{
    // A second press while a request is running is dropped here.
    if (!_auth || busy())
        return;
    if (codeStep()) {
        if (showErrors({{&_deviceCode, FieldValidators::otp(_deviceCode.text)}}))
            return;
        spawn(_completeStep(_auth->verifyDevice(_deviceCode.text.trimmed())));
        return;
    }
    if (showErrors({{&_publicId, FieldValidators::loginId(_publicId.text)},
                    {&_password, passwordPresent(_password.text)}}))
        return;
    // The id goes out exactly as typed.
    spawn(_completeStep(_auth->login(_publicId.text, _password.text)));
}

void LoginForm::backFromCode()
{
    if (!_auth || busy())
        return;
    // The step is not switched here, because codeStep() reads it from the controller.
    _auth->cancelDeviceVerification();
}

// --- registration and reset ---

CodeFlowForm::CodeFlowForm(QObject *parent)
    : AuthForm(parent)
{
    // Lets setUseEmail() in the base clear this field's error, as an error about an e-mail address
    // makes no sense for a phone number.
    _contact = &_contactField;
}

// --- registration ---

void RegisterForm::submit()
{
    if (!_auth || busy())
        return;
    if (codeStep()) {
        if (showErrors({{&_code, FieldValidators::otp(_code.text)}}))
            return;
        spawn(_completeStep(_auth->registerConfirm(_code.text.trimmed())));
        return;
    }
    if (showErrors({{&_publicId, FieldValidators::publicId(_publicId.text)},
                    {&_password, FieldValidators::newPassword(_password.text)},
                    {&_contactField, FieldValidators::contact(_contactField.text, useEmail())}}))
        return;
    const QString contact = _contactField.text.trimmed();
    // Exactly one of the two contact arguments is filled: with the phone chosen, the first is
    // empty and the contact goes third. The password is sent untrimmed, unlike the contact and the
    // id.
    spawn(_codeStepAfter(_auth->registerStart(useEmail() ? contact : QString(), _password.text,
                                              useEmail() ? QString() : contact, _publicId.text.trimmed())));
}

// --- password reset ---

void ForgotForm::submit()
{
    if (!_auth || busy())
        return;
    if (codeStep()) {
        // The code and the new password belong to the same step, so both are checked before either
        // is sent.
        if (showErrors({{&_code, FieldValidators::otp(_code.text)},
                        {&_newPassword, FieldValidators::newPassword(_newPassword.text)}}))
            return;
        spawn(_completeStep(_auth->resetPassword(_code.text.trimmed(), _newPassword.text)));
        return;
    }
    if (showErrors({{&_contactField, FieldValidators::contact(_contactField.text, useEmail())}}))
        return;
    const QString contact = _contactField.text.trimmed();
    // The e-mail comes first and the phone second; the one not chosen is sent empty.
    spawn(_codeStepAfter(_auth->forgot(useEmail() ? contact : QString(), useEmail() ? QString() : contact)));
}

} // namespace tavro
