import QtQuick

// The selected candidate's status: the circle (orange when another window holds it, green when
// ready, else gray) and its text, orange when held elsewhere.
Row {
    id: row
    required property var looks
    // The section: its `circle`, `statusText` and `statusInUse`.
    required property var info
    spacing: 6
    Rectangle {
        objectName: row.objectName + "Circle"
        // Centred on the status, however many lines it takes.
        anchors.verticalCenter: parent.verticalCenter
        width: looks.circleSize; height: looks.circleSize; radius: width / 2
        color: row.info.circle === "orange" ? looks.orange : row.info.circle === "green" ? looks.green : looks.gray
    }
    Text {
        id: statusText
        objectName: row.objectName + "Text"
        width: row.width - looks.circleSize - row.spacing
        // No line limit: a long holder's label wraps within the card.
        wrapMode: Text.Wrap
        text: row.info.statusText
        font.pixelSize: looks.bodySize
        color: row.info.statusInUse ? Qt.rgba(looks.orange.r, looks.orange.g, looks.orange.b, 0.95) : looks.statusTextColor
    }
}
