import QtQuick
import Tavro

// A page's empty state: the status panel with a title and a hint, no spinner and no retry.
TavroStatusPanel {
    property string hint
    subtitle: hint
}
