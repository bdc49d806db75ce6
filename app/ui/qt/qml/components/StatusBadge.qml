import QtQuick
import Quarnel

// A short text in a tinted capsule.
ContinuousRectangle {
    id: badge
    property alias text: label.text
    property color tint: ComponentLooks.accent
    readonly property var looks: ComponentLooks.widgets
    implicitWidth: label.implicitWidth + 2 * looks.badgePadX
    implicitHeight: label.implicitHeight + 2 * looks.badgePadY
    width: implicitWidth; height: implicitHeight
    radius: height / 2
    color: Qt.rgba(tint.r, tint.g, tint.b, looks.badgeFillOpacity)
    border.width: 1
    border.color: Qt.rgba(tint.r, tint.g, tint.b, looks.badgeEdgeOpacity)
    Text { id: label; anchors.centerIn: parent; color: badge.tint; font.pixelSize: Theme.captionSize; font.weight: Font.DemiBold }
}
