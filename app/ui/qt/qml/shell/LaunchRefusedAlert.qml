import QtQuick
import QtQuick.Layouts
import Quarnel

// Why this second instance cannot run here, shown before any main window exists: the warning,
// its reason and one button. The button, Return, Escape and closing the window all dismiss it,
// and the launch then ends.
Window {
    id: alert
    objectName: "launchRefusedAlert"
    required property string message
    required property string informativeText
    required property string buttonText
    signal dismissed()
    title: message
    width: 440
    height: column.implicitHeight + 48
    minimumWidth: width; maximumWidth: width
    minimumHeight: height; maximumHeight: height
    visible: true
    color: Theme.alertFill
    onClosing: alert.dismissed()

    Item {
        anchors.fill: parent
        focus: true
        Keys.onReturnPressed: alert.dismissed()
        Keys.onEnterPressed: alert.dismissed()
        Keys.onEscapePressed: alert.dismissed()
    }
    ColumnLayout {
        id: column
        anchors.fill: parent; anchors.margins: 24
        spacing: 12
        Symbol { Layout.alignment: Qt.AlignHCenter; name: "exclamationmark.triangle.fill"; size: 40; color: Theme.yellow }
        Text { objectName: "launchRefusedMessage"; Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap
               text: alert.message; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
        Text { objectName: "launchRefusedInformativeText"; Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter
               wrapMode: Text.WordWrap; textFormat: Text.PlainText
               text: alert.informativeText; color: Theme.at(Theme.label, 0.75); font.pixelSize: Theme.detailSize }
        Rectangle {
            objectName: "launchRefusedButton"
            Layout.fillWidth: true
            implicitHeight: 30
            radius: 7
            color: ComponentLooks.accent
            Text { anchors.centerIn: parent; text: alert.buttonText; font.pixelSize: Theme.bodySize; font.weight: Font.Medium
                   color: Theme.onAccent }
            MouseArea { anchors.fill: parent; onClicked: alert.dismissed() }
        }
    }
}
