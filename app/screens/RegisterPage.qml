import QtQuick
import Tavro

// The registration screen: id, password and contact, then the code sent to the contact.
LoginBrandPanel {
    id: page
    property AuthController auth
    signal done()

    title: "创建 Tavro 账号"
    showBack: true
    error: form.authError

    RegisterForm {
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
            TavroField {
                objectName: "registerPublicId"
                visible: !form.codeStep
                authLook: true
                label: "自定义用户 ID"
                guidance: "4–32 位，字母开头，可用字母、数字、下划线"
                text: form.publicId
                errorText: form.publicIdError
                onTextChanged: form.publicId = text
            }
            TavroField {
                objectName: "registerPassword"
                visible: !form.codeStep
                authLook: true
                label: "密码（至少 8 位）"
                password: true
                passwordVisible: form.passwordVisible
                visibilityTooltip: form.passwordTooltip
                text: form.password
                errorText: form.passwordError
                onTextChanged: form.password = text
                onVisibilityToggled: form.passwordVisible = !form.passwordVisible
            }
            TavroSwitch {
                objectName: "registerUseEmail"
                visible: !form.codeStep
                authLook: true
                text: form.switchLabel
                checked: form.useEmail
                onToggled: form.useEmail = checked
            }
            TavroField {
                objectName: "registerContact"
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
                objectName: "registerCode"
                visible: form.codeStep
                authLook: true
                label: "注册安全验证码"
                inputHints: Qt.ImhDigitsOnly
                text: form.code
                errorText: form.codeError
                submits: true
                onTextChanged: form.code = text
                onSubmitted: form.submit()
            }
        }
        TavroButton {
            objectName: "registerSubmit"
            width: parent.width
            authLook: true
            text: form.submitText
            enabled: !form.busy
            onClicked: form.submit()
        }
    }
}
