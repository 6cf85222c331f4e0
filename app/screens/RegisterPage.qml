import QtQuick
import Tavro

// The registration screen: id, password and contact, then the code sent to the contact.
LoginBrandPanel {
    id: page
    property AuthController auth
    signal done()

    title: "创建 Tavro 账号"
    page: 1
    showBack: true
    error: form.authError

    RegisterForm {
        id: form
        auth: page.auth
        onFinished: page.done()
    }

    Column {
        width: parent.width
        spacing: 12
        TavroField {
            objectName: "registerPublicId"
            visible: !form.codeStep
            authLook: true
            label: "自定义用户 ID"
            guidance: "4–32 位，字母开头，可用字母、数字、下划线"
            errorText: form.errors.registerPublicId || ""
            onTextChanged: form.setText(objectName, text)
        }
        TavroField {
            objectName: "registerPassword"
            visible: !form.codeStep
            authLook: true
            label: "密码（至少 8 位）"
            password: true
            passwordVisible: form.passwordVisible
            visibilityTooltip: form.passwordTooltip
            errorText: form.errors.registerPassword || ""
            onTextChanged: form.setText(objectName, text)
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
            errorText: form.errors.registerContact || ""
            onTextChanged: form.setText(objectName, text)
        }
        TavroField {
            objectName: "registerCode"
            visible: form.codeStep
            authLook: true
            label: "注册安全验证码"
            inputHints: Qt.ImhDigitsOnly
            errorText: form.errors.registerCode || ""
            onTextChanged: form.setText(objectName, text)
        }
        Item { width: 1; height: 4 }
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
