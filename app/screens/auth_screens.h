#pragma once

#include "auth/auth_controller.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <initializer_list>
#include <optional>
#include <utility>

namespace tavro {

// One text field of a sign-in form: what is typed and the error shown under it.
struct FormField {
    QString text;
    QString error;
};

// What the three sign-in screens share: the password visibility, the e-mail or phone
// switch, the step, the submit button's text and state, and the controller's error line.
// Each screen's form adds its fields as typed properties (text and error); the screens
// (LoginPage.qml, RegisterPage.qml, ForgotPage.qml) are layout only. A form lives as long
// as its screen: a reply that arrives after the screen has gone does nothing more.
class AuthForm : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(tavro::AuthController *auth READ auth WRITE setAuth NOTIFY changed)
    Q_PROPERTY(bool passwordVisible READ passwordVisible WRITE setPasswordVisible NOTIFY changed)
    Q_PROPERTY(QString passwordTooltip READ passwordTooltip NOTIFY changed)
    Q_PROPERTY(bool useEmail READ useEmail WRITE setUseEmail NOTIFY changed)
    Q_PROPERTY(QString contactLabel READ contactLabel NOTIFY changed)
    Q_PROPERTY(QString switchLabel READ switchLabel NOTIFY changed)
    Q_PROPERTY(bool codeStep READ codeStep NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString submitText READ submitText NOTIFY changed)
    Q_PROPERTY(QString authError READ authError NOTIFY changed)

public:
    explicit AuthForm(QObject *parent = nullptr);

    AuthController *auth() const { return _auth; }
    void setAuth(AuthController *auth);

    bool passwordVisible() const { return _passwordVisible; }
    void setPasswordVisible(bool visible);
    QString passwordTooltip() const;
    bool useEmail() const { return _useEmail; }
    // Flipping the switch keeps the typed contact and clears its error.
    void setUseEmail(bool useEmail);
    QString contactLabel() const;
    QString switchLabel() const;

    virtual bool codeStep() const { return _codeStep; }
    bool busy() const;
    QString submitText() const;
    // The controller's current error text, or "" when it has none.
    QString authError() const;

    // Validates the current step and sends it; field errors stop it before any request.
    Q_INVOKABLE virtual void submit() = 0;

Q_SIGNALS:
    // The step, the switches, the busy flag or the controller's error changed.
    void changed();
    // A field's text or error changed.
    void fieldsChanged();
    // Login or the code step succeeded (login), or the flow finished (registration, reset).
    void finished();

protected:
    virtual QString firstStepText() const = 0;
    virtual QString codeStepText() const = 0;
    // The fields of the code step, emptied whenever that step begins.
    virtual QList<FormField *> codeStepFields() = 0;

    // Typing clears that field's error.
    void setField(FormField &field, const QString &text);
    // Sets or clears the error of each field; true when any is set.
    bool showErrors(std::initializer_list<std::pair<FormField *, std::optional<QString>>> errors);
    void setCodeStep(bool on);
    // The code step began: its fields start empty.
    void codeStepBegan();
    // Awaits a controller step that signs in or finishes the flow; finished() when it did.
    QCoro::Task<void> _completeStep(QCoro::Task<bool> step);
    // Awaits the start of a code flow; the code step follows when the controller holds a
    // challenge afterwards (a failed start leaves none).
    QCoro::Task<void> _codeStepAfter(QCoro::Task<void> start);

    QPointer<AuthController> _auth;
    FormField *_contact = nullptr; // the field whose error the switch clears

private:
    void _authChanged();

    bool _passwordVisible = false;
    bool _useEmail = true;
    bool _codeStep = false;
    bool _lastCodeStep = false;
};

// (The base is named in full: the QML type registrar does not resolve it otherwise.)

// The login screen. Its code step is the controller's: it shows while the controller awaits
// a new-device code, and backFromCode() leaves it for the first step again.
class LoginForm : public tavro::AuthForm {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString publicId READ publicId WRITE setPublicId NOTIFY fieldsChanged)
    Q_PROPERTY(QString publicIdError READ publicIdError NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY fieldsChanged)
    Q_PROPERTY(QString deviceCode READ deviceCode WRITE setDeviceCode NOTIFY fieldsChanged)
    Q_PROPERTY(QString deviceCodeError READ deviceCodeError NOTIFY fieldsChanged)

public:
    using AuthForm::AuthForm;
    bool codeStep() const override;
    void submit() override;
    Q_INVOKABLE void backFromCode();

    QString publicId() const { return _publicId.text; }
    void setPublicId(const QString &text) { setField(_publicId, text); }
    QString publicIdError() const { return _publicId.error; }
    QString password() const { return _password.text; }
    void setPassword(const QString &text) { setField(_password, text); }
    QString passwordError() const { return _password.error; }
    QString deviceCode() const { return _deviceCode.text; }
    void setDeviceCode(const QString &text) { setField(_deviceCode, text); }
    QString deviceCodeError() const { return _deviceCode.error; }

protected:
    QString firstStepText() const override { return QStringLiteral("登录"); }
    QString codeStepText() const override { return QStringLiteral("验证并登录"); }
    QList<FormField *> codeStepFields() override { return {&_deviceCode}; }

private:
    FormField _publicId, _password, _deviceCode;
};

// What registration and reset share: the contact (e-mail or phone) and the code it receives.
class CodeFlowForm : public tavro::AuthForm {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString contact READ contact WRITE setContact NOTIFY fieldsChanged)
    Q_PROPERTY(QString contactError READ contactError NOTIFY fieldsChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY fieldsChanged)
    Q_PROPERTY(QString codeError READ codeError NOTIFY fieldsChanged)

public:
    explicit CodeFlowForm(QObject *parent = nullptr);

    QString contact() const { return _contactField.text; }
    void setContact(const QString &text) { setField(_contactField, text); }
    QString contactError() const { return _contactField.error; }
    QString code() const { return _code.text; }
    void setCode(const QString &text) { setField(_code, text); }
    QString codeError() const { return _code.error; }

protected:
    FormField _contactField, _code;
};

// The registration screen: details, then the six-digit code.
class RegisterForm : public tavro::CodeFlowForm {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString publicId READ publicId WRITE setPublicId NOTIFY fieldsChanged)
    Q_PROPERTY(QString publicIdError READ publicIdError NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY fieldsChanged)

public:
    using CodeFlowForm::CodeFlowForm;
    void submit() override;

    QString publicId() const { return _publicId.text; }
    void setPublicId(const QString &text) { setField(_publicId, text); }
    QString publicIdError() const { return _publicId.error; }
    QString password() const { return _password.text; }
    void setPassword(const QString &text) { setField(_password, text); }
    QString passwordError() const { return _password.error; }

protected:
    QString firstStepText() const override { return QStringLiteral("获取验证码"); }
    QString codeStepText() const override { return QStringLiteral("完成注册"); }
    QList<FormField *> codeStepFields() override { return {&_code}; }

private:
    FormField _publicId, _password;
};

// The password-reset screen: the contact, then the code with the new password.
class ForgotForm : public tavro::CodeFlowForm {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString newPasswordError READ newPasswordError NOTIFY fieldsChanged)

public:
    using CodeFlowForm::CodeFlowForm;
    void submit() override;

    QString newPassword() const { return _newPassword.text; }
    void setNewPassword(const QString &text) { setField(_newPassword, text); }
    QString newPasswordError() const { return _newPassword.error; }

protected:
    QString firstStepText() const override { return QStringLiteral("获取验证码"); }
    QString codeStepText() const override { return QStringLiteral("重置密码"); }
    QList<FormField *> codeStepFields() override { return {&_code, &_newPassword}; }

private:
    FormField _newPassword;
};

} // namespace tavro
