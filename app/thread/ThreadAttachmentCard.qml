import QtQuick
import Tavro

// The slot of a message's attachment: an image, a voice message, a video, a file, or an
// expired one. It shows the kind, the name and the size; the media views take the slots over.
// The bubble around it takes the pointer and reports a tap on it.
Item {
    id: card
    property int slot: Thread.NoAttachment
    property string attachmentId
    property string name
    property string size
    property real maxWidth: 300
    property bool highlighted: false
    // What a file card's download came to (Transfers.CardDownload).
    property int download: Transfers.NotDownloaded
    readonly property string downloadText: download === Transfers.Downloading ? "正在下载…"
        : download === Transfers.Downloaded ? "已下载"
        : download === Transfers.KeptOnServer ? "文件过大，未下载"
        : download === Transfers.DownloadFailed ? "下载失败，点按重试" : ""

    readonly property bool expired: slot === Thread.ExpiredSlot
    readonly property bool image: slot === Thread.ImageSlot

    implicitWidth: expired ? expiredText.implicitWidth
                 : image ? Math.min(220, maxWidth) : Math.min(maxWidth, 260)
    implicitHeight: expired ? expiredText.implicitHeight + 8 : image ? 150 : 56
    width: implicitWidth
    height: implicitHeight

    TavroText {
        id: expiredText
        objectName: "attachment-expired-" + card.attachmentId
        visible: card.expired
        y: 4
        text: "文件已过期"
        textStyle: TavroTheme.BodyMedium
        color: TavroTheme.outline
    }

    Rectangle {
        objectName: "image-slot-" + card.attachmentId
        visible: card.image
        anchors.fill: parent
        radius: 12
        color: TavroTheme.surfaceContainerLow
        border.width: card.highlighted ? 2 : 1
        border.color: card.highlighted ? "#F2B84B" : TavroTheme.outlineVariant
        ThreadGlyph {
            anchors.centerIn: parent
            width: 32
            height: 32
            shape: ThreadGlyph.Picture
            color: TavroTheme.onSurfaceVariant
        }
        Text {
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            x: 10
            width: parent.width - 20
            text: card.name
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 11
            color: TavroTheme.onSurfaceVariant
            elide: Text.ElideMiddle
            textFormat: Text.PlainText
        }
    }

    Item {
        objectName: card.slot === Thread.VideoSlot ? "video-open-" + card.attachmentId
                  : card.slot === Thread.VoiceSlot ? "voice-slot-" + card.attachmentId : "file-open-" + card.attachmentId
        visible: !card.expired && !card.image
        anchors.fill: parent
        Rectangle {
            id: round
            y: (parent.height - height) / 2
            width: 40
            height: 40
            radius: 20
            color: TavroTheme.primary
            ThreadGlyph {
                anchors.centerIn: parent
                width: 20
                height: 20
                shape: card.slot === Thread.VideoSlot ? ThreadGlyph.Play
                     : card.slot === Thread.VoiceSlot ? ThreadGlyph.Voice : ThreadGlyph.File
                color: TavroTheme.onPrimary
            }
        }
        Column {
            x: 50
            width: parent.width - x - (openIcon.visible ? 24 : 0)
            anchors.verticalCenter: parent.verticalCenter
            Text {
                width: parent.width
                text: card.slot === Thread.VoiceSlot ? "语音消息" : card.name
                font.pixelSize: 14
                color: TavroTheme.onSurface
                elide: Text.ElideRight
                wrapMode: Text.Wrap
                maximumLineCount: 2
                textFormat: Text.PlainText
            }
            Text {
                objectName: "file-size-" + card.attachmentId
                width: parent.width
                text: card.slot === Thread.VideoSlot ? "视频 · " + card.size
                    : card.downloadText !== "" ? card.size + " · " + card.downloadText : card.size
                font.pixelSize: 12
                color: card.download === Transfers.DownloadFailed ? TavroTheme.error : TavroTheme.onSurfaceVariant
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }
        ThreadGlyph {
            id: openIcon
            visible: card.slot === Thread.VideoSlot
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            shape: ThreadGlyph.OpenFull
            color: TavroTheme.onSurfaceVariant
        }
    }
}
