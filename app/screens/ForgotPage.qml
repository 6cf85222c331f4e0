import QtQuick
import Tavro

// The password-reset screen: the contact, then the code with the new password.
LoginBrandPanel {
    id: page
    property AuthController auth
    signal done()

    title: "找回密码"
    showBack: true
    error: form.authError

    ForgotForm {
        id: form
        auth: page.auth
        onFinished: page.done()
    }

    Column {
        width: parent.width
        spacing: 16
        Column {
            width: parent.width
            spacing: 12
            TavroSwitch {
                objectName: "forgotUseEmail"
                visible: !form.codeStep
                authLook: true
                text: form.switchLabel
                checked: form.useEmail
                onToggled: form.useEmail = checked
            }
            TavroField {
                objectName: "forgotContact"
                visible: !form.codeStep
                authLook: true
                label: form.contactLabel
                inputHints: form.useEmail ? Qt.ImhEmailCharactersOnly : Qt.ImhDialableCharactersOnly
                text: form.contact
                errorText: form.contactError
                submits: true
                onTextChanged: form.contact = text
                onSubmitted: form.submit()
            }
            TavroField {
                objectName: "forgotCode"
                visible: form.codeStep
                authLook: true
                label: "重置安全验证码"
                inputHints: Qt.ImhDigitsOnly
                text: form.code
                errorText: form.codeError
                onTextChanged: form.code = text
            }
            TavroField {
                objectName: "forgotPassword"
                visible: form.codeStep
                authLook: true
                label: "新密码（至少 8 位）"
                password: true
                passwordVisible: form.passwordVisible
                visibilityTooltip: form.passwordTooltip
                text: form.newPassword
                errorText: form.newPasswordError
                submits: true
                onTextChanged: form.newPassword = text
                onVisibilityToggled: form.passwordVisible = !form.passwordVisible
                onSubmitted: form.submit()
            }
        }
        TavroButton {
            objectName: "forgotSubmit"
            width: parent.width
            authLook: true
            text: form.submitText
            enabled: !form.busy
            onClicked: form.submit()
        }
    }
}
