import QtQuick
import Quarnel

// A text link of the account forms, in the accent colour.
Text {
    id: link
    property string title
    property bool isDisabled: false
    signal clicked()
    text: title
    color: ComponentLooks.accent
    font.pixelSize: Theme.bodySize
    MouseArea { anchors.fill: parent; enabled: !link.isDisabled; cursorShape: Qt.PointingHandCursor; onClicked: link.clicked() }
}
