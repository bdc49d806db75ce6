import QtQuick
import QtQuick.Layouts
import Quarnel

// The red message box below a form's fields; absent message, no box (an empty one still shows).
ContinuousRectangle {
    id: banner
    property var message
    visible: message !== undefined && message !== null
    Layout.fillWidth: true
    implicitHeight: visible ? row.implicitHeight + 20 : 0
    radius: 8
    color: Theme.at(Theme.red, 0.1)
    RowLayout {
        id: row
        anchors.fill: parent; anchors.margins: 10
        spacing: 6
        Symbol { Layout.alignment: Qt.AlignTop; name: "exclamationmark.triangle.fill"; size: 13; color: Theme.red }
        Text { objectName: "errorText"; Layout.fillWidth: true; text: banner.visible ? banner.message : ""
               color: Theme.red; font.pixelSize: Theme.bodySize; wrapMode: Text.Wrap }
    }
}
