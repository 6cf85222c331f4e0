import QtQuick
import Tavro

// The login screen: user id and password, or the new-device code while the controller
// awaits one.
LoginBrandPanel {
    id: page
    property AuthController auth
    signal signedIn()

    title: "登录 Tavro"
    signIn: true
    error: form.authError

    LoginForm {
        id: form
        auth: page.auth
        onFinished: page.signedIn()
    }

    Column {
        width: parent.width
        spacing: 16
        Column {
            width: parent.width
            spacing: 12
            TavroField {
                objectName: "loginPublicId"
                visible: !form.codeStep
                authLook: true
                label: "用户 ID"
                text: form.publicId
                errorText: form.publicIdError
                onTextChanged: form.publicId = text
            }
            TavroField {
                objectName: "loginPassword"
                visible: !form.codeStep
                authLook: true
                label: "密码"
                password: true
                passwordVisible: form.passwordVisible
                visibilityTooltip: form.passwordTooltip
                text: form.password
                errorText: form.passwordError
                submits: true
                onTextChanged: form.password = text
                onVisibilityToggled: form.passwordVisible = !form.passwordVisible
                onSubmitted: form.submit()
            }
            TavroField {
                objectName: "loginDeviceCode"
                visible: form.codeStep
                authLook: true
                label: "新设备安全验证码"
                inputHints: Qt.ImhDigitsOnly
                text: form.deviceCode
                errorText: form.deviceCodeError
                submits: true
                onTextChanged: form.deviceCode = text
                onSubmitted: form.submit()
            }
        }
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
            kind: TavroButton.Plain
            authLook: true
            text: "返回上一步"
            enabled: !form.busy
            onClicked: form.backFromCode()
        }
    }
}
