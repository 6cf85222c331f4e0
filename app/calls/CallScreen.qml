import QtQuick
import Tavro

// The call over the whole window, in the layout the call is in: incoming, voice or video.
// Nothing while no call is held or the call is minimised.
Item {
    id: callScreen
    required property CallScreenState screen

    objectName: "callScreen"
    visible: screen.covering

    CallIncomingLayout {
        anchors.fill: parent
        visible: callScreen.screen.layout === CallScreenState.Incoming
        screen: callScreen.screen
    }
    CallAudioLayout {
        anchors.fill: parent
        visible: callScreen.screen.layout === CallScreenState.Audio
        screen: callScreen.screen
    }
    CallVideoLayout {
        anchors.fill: parent
        visible: callScreen.screen.layout === CallScreenState.Video
        screen: callScreen.screen
    }
}
