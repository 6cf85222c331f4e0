import QtQuick
import Tavro

// The official accounts' badge, fitted into a box twice as wide as high.
Image {
    property real size: 24

    objectName: "officialBadge"
    Accessible.role: Accessible.Graphic
    Accessible.name: "官方认证"
    height: size / TavroIdentity.badgeAspect
    width: height * 2
    source: "qrc:/tavro/assets/brand/official_badge.png"
    fillMode: Image.PreserveAspectFit
    smooth: true
    mipmap: true
}
