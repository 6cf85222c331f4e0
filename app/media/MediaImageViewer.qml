import QtQuick
import QtQuick.Controls
import Tavro

// The full-window image viewer: a black page with the image centred ("contain"), zoomed 1 to
// 6 times with the wheel or a pinch about the pointer, panned by dragging within the zoomed
// image. A tap on the image area or the close button closes it. The bounds are MediaViews'.
Rectangle {
    id: viewer
    objectName: "image-viewer"

    // The image to show: its bytes, held in memory and decoded off the UI thread.
    property alias bytes: image.bytes
    signal closed()

    property real zoom: 1
    property point pan: Qt.point(0, 0)
    readonly property size fitted: MediaViews.containIn(Qt.size(image.implicitWidth, image.implicitHeight),
                                                        Qt.size(width, height))
    readonly property bool broken: image.status === MediaImage.Error

    color: "black"
    focus: true
    Keys.onEscapePressed: viewer.closed()

    function zoomTo(next, anchorX, anchorY) {
        const to = MediaViews.clampZoom(next)
        pan = MediaViews.zoomAbout(pan, Qt.point(anchorX - width / 2, anchorY - height / 2), zoom, to,
                                   fitted, Qt.size(width, height))
        zoom = to
    }
    function panBy(dx, dy) {
        pan = MediaViews.clampPan(Qt.point(pan.x + dx, pan.y + dy), fitted, Qt.size(width, height), zoom)
    }
    onWidthChanged: panBy(0, 0)
    onHeightChanged: panBy(0, 0)

    MediaImage {
        id: image
        visible: !viewer.broken
        width: viewer.fitted.width * viewer.zoom
        height: viewer.fitted.height * viewer.zoom
        x: (viewer.width - width) / 2 + viewer.pan.x
        y: (viewer.height - height) / 2 + viewer.pan.y
    }

    Text {
        anchors.centerIn: parent
        visible: viewer.broken
        text: "图片数据已损坏，无法预览"
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 15
    }

    DragHandler {
        id: drag
        target: null
        enabled: !viewer.broken
        property point last: Qt.point(0, 0)
        onActiveChanged: last = Qt.point(0, 0)
        onTranslationChanged: {
            viewer.panBy(translation.x - last.x, translation.y - last.y)
            last = translation
        }
    }
    PinchHandler {
        target: null
        enabled: !viewer.broken
        property real startZoom: 1
        onActiveChanged: startZoom = viewer.zoom
        onActiveScaleChanged: viewer.zoomTo(startZoom * activeScale, centroid.position.x, centroid.position.y)
    }
    WheelHandler {
        enabled: !viewer.broken
        onWheel: (event) => viewer.zoomTo(viewer.zoom * Math.pow(1.0015, event.angleDelta.y),
                                          point.position.x, point.position.y)
    }
    TapHandler {
        onTapped: viewer.closed()
    }

    AbstractButton {
        id: closeButton
        objectName: "image-viewer-close"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 16
        width: 40
        height: 40
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.text: "关闭"
        Accessible.name: "关闭"
        onClicked: viewer.closed()

        background: Rectangle {
            radius: width / 2
            color: closeButton.pressed ? Qt.rgba(0, 0, 0, 0.75)
                                       : closeButton.hovered ? Qt.rgba(0, 0, 0, 0.6) : Qt.rgba(0, 0, 0, 0.45)
        }
        // The cross: two bars, so no font is needed for it.
        contentItem: Item {
            Repeater {
                model: [45, -45]
                Rectangle {
                    required property int modelData
                    anchors.centerIn: parent
                    width: 18
                    height: 2
                    radius: 1
                    color: "white"
                    rotation: modelData
                }
            }
        }
    }
}
