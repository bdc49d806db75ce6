import QtQuick
import Quarnel

// The loading card: dims the window and takes every click while a project loads.
Rectangle {
    id: overlay
    required property ProjectScreenModel projectScreen
    readonly property var looks: overlay.projectScreen.looks
    // The line it fades out with once the load has ended (the model's text is then empty).
    property string shownText
    Component.onCompleted: shownText = projectScreen.loadingText
    Connections {
        target: overlay.projectScreen
        function onPresentationChanged() { if (overlay.projectScreen.loadingText !== "") overlay.shownText = overlay.projectScreen.loadingText }
    }
    color: Theme.at(Theme.black, looks.loadingDimming)
    MouseArea { anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.AllButtons; onWheel: (wheel) => wheel.accepted = true }
    ContinuousRectangle {
        anchors.centerIn: parent
        width: loadingRow.implicitWidth + 2 * looks.loadingPaddingX
        height: loadingRow.implicitHeight + 2 * looks.loadingPaddingY
        radius: looks.loadingRadius
        color: looks.loadingCardFill
        border.color: looks.loadingCardStroke; border.width: 1
        // The spinner above its line of text.
        Column {
            id: loadingRow
            objectName: "loadingStack"
            anchors.centerIn: parent
            spacing: looks.loadingSpacing
            AccentSpinner { objectName: "loadingSpinner"; size: looks.loadingSpinnerSize; anchors.horizontalCenter: parent.horizontalCenter }
            Text { objectName: "loadingText"; text: overlay.shownText; color: looks.accent
                   anchors.horizontalCenter: parent.horizontalCenter
                   font.family: "monospace"; font.pixelSize: looks.loadingTextSize; font.weight: Font.Medium }
        }
    }
}
