import QtQuick
import Quarnel

// The loading card: dims the window and takes every click while a project loads.
Rectangle {
    id: overlay
    required property ProjectScreenModel projectScreen
    readonly property var looks: overlay.projectScreen.looks
    color: Theme.at(Theme.black, looks.loadingDimming)
    MouseArea { anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.AllButtons; onWheel: (wheel) => wheel.accepted = true }
    Rectangle {
        anchors.centerIn: parent
        width: loadingRow.implicitWidth + 2 * looks.loadingPaddingX
        height: loadingRow.implicitHeight + 2 * looks.loadingPaddingY
        radius: looks.loadingRadius
        color: looks.loadingCardFill
        border.color: looks.loadingCardStroke; border.width: 1
        Row {
            id: loadingRow
            anchors.centerIn: parent
            spacing: 14
            AccentSpinner { size: looks.loadingSpinnerSize; anchors.verticalCenter: parent.verticalCenter }
            Text { objectName: "loadingText"; text: overlay.projectScreen.loadingText; color: looks.accent
                   font.family: "monospace"; font.pixelSize: looks.loadingTextSize; font.weight: Font.Medium }
        }
    }
}
