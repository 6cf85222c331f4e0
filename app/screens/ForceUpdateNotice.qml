import QtQuick
import Tavro

// The blocking update page: nothing on it leads further.
TavroBackdrop {
    id: notice
    property string message
    property string latestVersion
    property string minVersion
    property string updateUrl

    ForceUpdateModel {
        id: model
        latestVersion: notice.latestVersion
        minVersion: notice.minVersion
        updateUrl: notice.updateUrl
    }

    Column {
        anchors.centerIn: parent
        width: parent.width - 48
        BrandMark {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 64
            width: 64
            height: 64
            Accessible.name: "Tavro"
        }
        Item { width: 1; height: 24 }
        TavroText {
            objectName: "forceUpdate"
            width: parent.width
            text: notice.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: TavroTheme.onSurface
            textStyle: TavroTheme.TitleMedium
        }
        Item { width: 1; height: 12 }
        TavroText {
            objectName: "updateVersions"
            width: parent.width
            text: model.versionsText
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            color: TavroTheme.onSurfaceVariant
            textStyle: TavroTheme.BodyMedium
        }
        Item { width: 1; height: 12 }
        TextEdit {
            objectName: "updateUrl"
            width: parent.width
            text: model.urlText
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: model.hasDownload
            wrapMode: TextEdit.Wrap
            horizontalAlignment: TextEdit.AlignHCenter
            color: model.hasDownload ? TavroTheme.onSurface : TavroTheme.onSurfaceVariant
            font: TavroTheme.font(TavroTheme.BodyMedium)
        }
    }
}
