import QtQuick
import Quarnel

// The platform of one record (a run, a scheduled event): its symbol and name in a capsule of
// the platform's colour, green for Android and blue for iOS.
ContinuousRectangle {
    id: badge
    objectName: "platformBadge"
    // "iOS" or "android".
    property string platform: "iOS"
    readonly property bool android: platform === "android"
    readonly property color tint: android ? Theme.green : Theme.blue  // the system green and blue
    readonly property string text: android ? ComponentLooks.widgets.androidTitle : ComponentLooks.widgets.iosTitle
    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 8
    width: implicitWidth; height: implicitHeight
    radius: height / 2
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.2)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            name: badge.android ? "cpu" : "apple.logo"
            size: 13
            color: badge.tint
        }
        Text {
            objectName: "platformBadgeText"
            anchors.verticalCenter: parent.verticalCenter
            text: badge.text
            color: badge.tint
            font.pixelSize: Theme.bodySize
        }
    }
}
