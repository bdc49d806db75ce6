import QtQuick

// The project screen's frame: the glass panel the project manager draws in.
Item {
    objectName: "projectScreen"
    GlassPanel {
        anchors.fill: parent
        anchors.margins: shell.looks.projectPadding
        cornerRadius: shell.looks.projectCornerRadius
        tint: "transparent"
        shadow: false
        Text { x: 24; y: 20; text: "Projects"; color: "white"; font.pixelSize: 22; font.weight: Font.DemiBold }
    }
}
