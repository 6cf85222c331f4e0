import QtQuick
import Tavro

// The page transition: the new page fades in over the first 70 % of the route animation with
// an ease-out curve; the covered page stays. With reduced motion the page shows at once.
Transition {
    id: transition
    property int routeDuration: 300
    NumberAnimation {
        property: "opacity"
        from: 0
        to: 1
        duration: TavroTheme.reduceMotion ? 0 : Math.round(0.7 * transition.routeDuration)
        easing.type: Easing.OutCubic
    }
}
