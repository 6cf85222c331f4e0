import QtQuick
import Tavro

// The friends tab until the friends page takes its place.
TavroStatusPanel {
    objectName: "friendsPlaceholder"
    title: "好友"
    subtitle: "好友列表即将推出"
}
