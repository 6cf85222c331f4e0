import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavro

// Plays one video attachment inside the window: a title bar with the file name and the wide
// view switch, then the load progress, the reason it cannot play, or the video with its
// position slider and controls. Space plays and pauses, Escape goes back.
FocusScope {
    id: page

    required property var attachment       // the message's ChatAttachment
    required property QtObject source      // a VideoBytesSource
    property QtObject lifecycle: null      // the application's lifecycle; null: always in front
    readonly property VideoMessagePageState videoState: pageState
    signal back()

    focus: true
    Keys.onSpacePressed: event => { pageState.toggle(); event.accepted = true }
    Keys.onEscapePressed: page.back()
    Component.onCompleted: {
        pageState.open()
        page.forceActiveFocus()
    }
    Component.onDestruction: pageState.close()

    VideoMessagePageState {
        id: pageState
        attachment: page.attachment
        source: page.source
        lifecycle: page.lifecycle
    }

    TavroBackdrop {
        anchors.fill: parent

        // Every click stays on the page.
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: wheel => wheel.accepted = true }

        RowLayout {
            id: titleBar
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 56
            spacing: 4

            PageAction {
                objectName: "videoBack"
                Accessible.name: "返回"
                Layout.leftMargin: 8
                onClicked: page.back()
                TavroIcon { anchors.centerIn: parent; glyph: TavroIcon.Back; color: TavroTheme.onSurface }
            }
            TavroText {
                objectName: "videoTitle"
                Layout.fillWidth: true
                text: pageState.title
                textFormat: Text.PlainText
                textStyle: TavroTheme.TitleLarge
                color: TavroTheme.onSurface
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            PageAction {
                objectName: "videoExpand"
                Accessible.name: pageState.expandTip
                Layout.rightMargin: 8
                tip: pageState.expandTip
                onClicked: pageState.expanded = !pageState.expanded
                VideoIcon {
                    anchors.centerIn: parent
                    glyph: pageState.expanded ? VideoIcon.Shrink : VideoIcon.Expand
                    color: TavroTheme.onSurface
                }
            }
        }

        Item {
            id: body
            anchors { left: parent.left; right: parent.right; top: titleBar.bottom; bottom: parent.bottom }

            TavroStatusPanel {
                objectName: "videoStatus"
                anchors.fill: parent
                visible: pageState.body !== VideoMessagePageState.VideoBody
                busy: pageState.body === VideoMessagePageState.LoadingBody
                title: pageState.statusTitle
                subtitle: pageState.statusSubtitle
                icon: pageState.body === VideoMessagePageState.LoadingBody ? "" : page.videoOffIcon
                retryable: pageState.retryShown
                onRetry: pageState.retry()
            }

            ColumnLayout {
                id: player
                objectName: "videoPlayer"
                visible: pageState.body === VideoMessagePageState.VideoBody
                readonly property real room: body.width - 32
                // Wide as allowed, but never taller than the room the controls leave.
                readonly property real videoWidth: Math.max(0, Math.min(pageState.expanded ? room : Math.min(room, 960),
                                                                         (body.height - 140) * pageState.aspectRatio))
                anchors.centerIn: parent
                width: videoWidth
                spacing: 8

                Rectangle {
                    Layout.preferredWidth: player.videoWidth
                    Layout.preferredHeight: player.videoWidth / pageState.aspectRatio
                    color: "#000000"
                    radius: 4
                    VideoPlayerView {
                        objectName: "videoView"
                        anchors.fill: parent
                        player: pageState.player
                    }
                }
                Rectangle {
                    objectName: "videoBuffering"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 3
                    visible: pageState.buffering
                    color: TavroTheme.surfaceContainerHighest
                    Rectangle {
                        id: runner
                        width: parent.width / 4
                        height: parent.height
                        color: TavroTheme.primary
                        NumberAnimation on x {
                            from: -runner.width
                            to: player.videoWidth
                            duration: 1200
                            loops: Animation.Infinite
                            running: pageState.buffering && TavroTheme.motion > 0
                        }
                    }
                }
                T.Slider {
                    id: slider
                    objectName: "videoSlider"
                    Layout.fillWidth: true
                    implicitHeight: 28
                    from: 0
                    to: pageState.sliderMaximum
                    enabled: pageState.sliderEnabled
                    focusPolicy: Qt.NoFocus
                    Accessible.name: "播放进度"
                    onMoved: pageState.seek(value)
                    // The position follows playback, except under the user's drag.
                    Binding on value {
                        value: pageState.sliderValue
                        when: !slider.pressed
                        restoreMode: Binding.RestoreNone
                    }
                    background: Rectangle {
                        x: slider.leftPadding
                        y: slider.topPadding + (slider.availableHeight - height) / 2
                        width: slider.availableWidth
                        height: 4
                        radius: 2
                        color: TavroTheme.surfaceContainerHighest
                        Rectangle {
                            width: slider.visualPosition * parent.width
                            height: parent.height
                            radius: 2
                            color: TavroTheme.primary
                        }
                    }
                    handle: Rectangle {
                        x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                        y: slider.topPadding + (slider.availableHeight - height) / 2
                        width: 14
                        height: 14
                        radius: 7
                        color: slider.enabled ? TavroTheme.primary : TavroTheme.outline
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    PageAction {
                        objectName: "videoPlayPause"
                        Accessible.name: pageState.playPauseTip
                        tip: pageState.playPauseTip
                        onClicked: pageState.toggle()
                        VideoIcon {
                            anchors.centerIn: parent
                            glyph: pageState.playing ? VideoIcon.Pause : VideoIcon.Play
                            color: TavroTheme.onSurface
                        }
                    }
                    TavroText {
                        objectName: "videoTime"
                        text: pageState.timeText
                        textFormat: Text.PlainText
                        textStyle: TavroTheme.BodyMedium
                        color: TavroTheme.onSurface
                    }
                    Item { Layout.fillWidth: true }
                    TavroText {
                        text: "视频"
                        textStyle: TavroTheme.LabelSmall
                        color: TavroTheme.onSurfaceVariant
                    }
                }
            }
        }
    }

    // A camera with a stroke through it.
    readonly property string videoOffIcon: "data:image/svg+xml;base64," + Qt.btoa(
        "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='none' stroke='"
        + TavroTheme.onSurfaceVariant + "' stroke-width='1.8' stroke-linecap='round' stroke-linejoin='round'>"
        + "<rect x='3' y='6' width='12' height='12' rx='2'/><path d='M15 10l6-3v10l-6-3'/>"
        + "<path d='M3 3l18 18'/></svg>")

    // A round icon button of the page, with a tooltip when it has one.
    component PageAction: T.AbstractButton {
        id: action
        property string tip
        implicitWidth: 44
        implicitHeight: 44
        focusPolicy: Qt.StrongFocus
        T.ToolTip.text: action.tip
        T.ToolTip.visible: action.tip !== "" && action.hovered
        T.ToolTip.delay: 500
        background: Rectangle { radius: 22; color: action.hovered ? TavroTheme.hover : "transparent" }
        TavroFocusRing { shown: action.visualFocus }
    }
}
