import QtQuick
import Tavro

// The password-reset screen: the contact, then the code with the new password.
LoginBrandPanel {
    id: page
    property AuthController auth
    signal done()

    title: "找回密码"
    page: 2
    showBack: true
    error: form.authError

    ForgotForm {
        id: form
        auth: page.auth
        onFinished: page.done()
    }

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
            errorText: form.errors.forgotContact || ""
            onTextChanged: form.setText(objectName, text)
        }
        TavroField {
            objectName: "forgotCode"
            visible: form.codeStep
            authLook: true
            label: "重置安全验证码"
            inputHints: Qt.ImhDigitsOnly
            errorText: form.errors.forgotCode || ""
            onTextChanged: form.setText(objectName, text)
        }
        TavroField {
            objectName: "forgotPassword"
            visible: form.codeStep
            authLook: true
            label: "新密码（至少 8 位）"
            password: true
            passwordVisible: form.passwordVisible
            visibilityTooltip: form.passwordTooltip
            errorText: form.errors.forgotPassword || ""
            onTextChanged: form.setText(objectName, text)
            onVisibilityToggled: form.passwordVisible = !form.passwordVisible
        }
        Item { width: 1; height: 4 }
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
