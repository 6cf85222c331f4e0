#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace tavro {

class AuthController;

// What the three sign-in screens share: the fields' texts and error texts by control key,
// the password visibility, the e-mail or phone switch, the submit button's text and state,
// and the controller's error line. The screens (LoginPage.qml, RegisterPage.qml,
// ForgotPage.qml) are layout only; everything they decide is here. A form lives as long as
// its screen: a reply that arrives after the screen has gone does nothing more.
class AuthForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(tavro::AuthController *auth READ auth WRITE setAuth NOTIFY changed)
    Q_PROPERTY(QVariantMap errors READ errors NOTIFY changed)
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

    Q_INVOKABLE QString text(const QString &key) const { return _texts.value(key); }
    // Typing clears that field's error.
    Q_INVOKABLE void setText(const QString &key, const QString &text);
    QVariantMap errors() const;
    Q_INVOKABLE QString error(const QString &key) const { return _errors.value(key); }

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
    void changed();
    // Login or the code step succeeded (login), or the flow finished (registration, reset).
    void finished();

protected:
    virtual QString firstStepText() const = 0;
    virtual QString codeStepText() const = 0;
    // Sets or clears the error of each key; true when any is set.
    bool showErrors(const QHash<QString, std::optional<QString>> &errors);
    QString trimmed(const QString &key) const { return text(key).trimmed(); }
    void setCodeStep(bool on);
    // Awaits a controller step that signs in or finishes the flow; finished() when it did.
    QCoro::Task<void> _completeStep(QCoro::Task<bool> step);
    // Awaits the start of a code flow; the code step follows when the controller holds a
    // challenge afterwards (a failed start leaves none).
    QCoro::Task<void> _codeStepAfter(QCoro::Task<void> start);

    QPointer<AuthController> _auth;
    QString _contactKey; // the contact field whose error the switch clears

private:
    QHash<QString, QString> _texts;
    QHash<QString, QString> _errors;
    bool _passwordVisible = false;
    bool _useEmail = true;
    bool _codeStep = false;
};

// The login screen. Its code step is the controller's: it shows while the controller awaits
// a new-device code, and backFromCode() leaves it for the first step again.
class LoginForm : public AuthForm {
    Q_OBJECT
    QML_ELEMENT

public:
    using AuthForm::AuthForm;
    bool codeStep() const override;
    void submit() override;
    Q_INVOKABLE void backFromCode();

protected:
    QString firstStepText() const override { return QStringLiteral("登录"); }
    QString codeStepText() const override { return QStringLiteral("验证并登录"); }
};

// The registration screen: details, then the six-digit code.
class RegisterForm : public AuthForm {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit RegisterForm(QObject *parent = nullptr);
    void submit() override;

protected:
    QString firstStepText() const override { return QStringLiteral("获取验证码"); }
    QString codeStepText() const override { return QStringLiteral("完成注册"); }
};

// The password-reset screen: the contact, then the code with the new password.
class ForgotForm : public AuthForm {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ForgotForm(QObject *parent = nullptr);
    void submit() override;

protected:
    QString firstStepText() const override { return QStringLiteral("获取验证码"); }
    QString codeStepText() const override { return QStringLiteral("重置密码"); }
};

} // namespace tavro
