import QtQuick
import Tavro

// The login screen: user id and password, or the new-device code while the controller
// awaits one.
LoginBrandPanel {
    id: page
    property AuthController auth
    signal signedIn()

    title: "登录 Tavro"
    page: 0
    error: form.authError

    LoginForm {
        id: form
        auth: page.auth
        onFinished: page.signedIn()
    }

    Column {
        width: parent.width
        spacing: 12
        TavroField {
            objectName: "loginPublicId"
            visible: !form.codeStep
            authLook: true
            label: "用户 ID"
            errorText: form.errors.loginPublicId || ""
            onTextChanged: form.setText(objectName, text)
        }
        TavroField {
            objectName: "loginPassword"
            visible: !form.codeStep
            authLook: true
            label: "密码"
            password: true
            passwordVisible: form.passwordVisible
            visibilityTooltip: form.passwordTooltip
            errorText: form.errors.loginPassword || ""
            onTextChanged: form.setText(objectName, text)
            onVisibilityToggled: form.passwordVisible = !form.passwordVisible
        }
        TavroField {
            objectName: "loginDeviceCode"
            visible: form.codeStep
            authLook: true
            label: "新设备安全验证码"
            inputHints: Qt.ImhDigitsOnly
            errorText: form.errors.loginDeviceCode || ""
            onTextChanged: form.setText(objectName, text)
        }
        Item { width: 1; height: 4 }
        TavroButton {
            objectName: "loginSubmit"
            width: parent.width
            authLook: true
            text: form.submitText
            enabled: !form.busy
            onClicked: form.submit()
        }
        TavroButton {
            objectName: "loginCodeBack"
            visible: form.codeStep
            anchors.horizontalCenter: parent.horizontalCenter
            kind: "text"
            authLook: true
            text: "返回上一步"
            enabled: !form.busy
            onClicked: form.backFromCode()
        }
    }
}
