import QtQuick
import Tavro

// The call over the whole window, in the layout the call is in: incoming, voice or video.
// Only the layout shown exists; nothing while no call is held or the call is minimised.
Item {
    id: callScreen
    required property CallScreenState screen

    objectName: "callScreen"
    visible: screen.covering

    // Qt 6.4's qmllint does not see the document's ids inside a Component (they resolve at
    // run time).
    // qmllint disable unqualified
    Component {
        id: incoming
        CallIncomingLayout { screen: callScreen.screen }
    }
    Component {
        id: audio
        CallAudioLayout { screen: callScreen.screen }
    }
    Component {
        id: video
        CallVideoLayout { screen: callScreen.screen }
    }
    // qmllint enable unqualified

    Loader {
        anchors.fill: parent
        sourceComponent: {
            switch (callScreen.screen.layout) {
            case CallScreenState.Incoming:
                return incoming
            case CallScreenState.Audio:
                return audio
            case CallScreenState.Video:
                return video
            }
            return null
        }
    }
}
