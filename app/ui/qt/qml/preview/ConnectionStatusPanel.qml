import QtQuick
import Quarnel

// While a device connects, reconnects, waits to be unlocked or has lost its agent: a dark
// phone-shaped placeholder with a spinner or an icon, a title, the agent's own status, and the
// buttons that fit.
GlassPanel {
    id: panel
    objectName: "connectionStatusPanel"
    required property DevicePreviewModel model
    readonly property var looks: model.looks
    readonly property var status: panel.model.status
    cornerRadius: panel.model.cornerRadius
    hasTint: false
    shadow: false
    width: looks.phoneWidth
    height: looks.previewSize

    ContinuousRectangle {
        anchors.fill: parent
        radius: panel.model.cornerRadius
        color: looks.placeholderFill
    }
    Column {
        anchors.centerIn: parent
        spacing: looks.contentSpacing
        // As tall as the indicator it shows, so the texts sit 20 points below the spinner or
        // the icon itself.
        Item {
            objectName: "statusIndicator"
            anchors.horizontalCenter: parent.horizontalCenter
            readonly property Item shown: statusSpinner.visible ? statusSpinner : statusIcon
            width: shown.width; height: shown.height
            AccentSpinner {
                id: statusSpinner
                objectName: "statusSpinner"
                anchors.centerIn: parent
                visible: status.indicator === "spinner"
                size: 18
                primaryColor: looks.accent
                secondaryColor: looks.lightAccent
            }
            Symbol {
                id: statusIcon
                objectName: "statusIcon"
                anchors.centerIn: parent
                visible: status.indicator !== "spinner"
                name: status.symbol
                size: status.indicator === "unlock" ? looks.unlockIconSize : looks.failureIconSize
                font.weight: status.indicator === "unlock" ? Font.Light : Font.Normal
                color: status.indicator === "unlock" ? Qt.rgba(looks.accent.r, looks.accent.g, looks.accent.b, 0.8)
                                                     : looks.failureIconColor
            }
        }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: looks.textSpacing
            Text {
                objectName: "statusTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: status.title
                font.pixelSize: looks.statusTitleSize
                font.weight: Font.DemiBold
                // The unlock wait decides the title and its colour, with the retry line, even
                // where a failure decides the icon and the buttons.
                color: status.retryLine ? Qt.rgba(looks.accent.r, looks.accent.g, looks.accent.b, 0.9)
                                        : looks.statusTitleColor
            }
            Text {
                objectName: "statusSubtitle"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, looks.statusSubtitleWidth)
                text: status.subtitle
                // The agent's own words as it wrote them: a status quoting markup stays text.
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: looks.statusSubtitleSize
                color: looks.statusSubtitleColor
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: status.retryLine
                topPadding: 2
                text: looks.retryLine
                font.pixelSize: looks.statusSubtitleSize
                color: looks.retryLineColor
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            visible: status.buttons !== "none"
            PreviewButton {
                looks: panel.looks
                objectName: "statusRetry"
                visible: status.buttons === "retry"
                text: panel.model.texts.retry
                small: true
                prominent: true
                tint: looks.orange
                onClicked: panel.model.retry()
            }
            PreviewButton {
                looks: panel.looks
                objectName: "statusDisconnect"
                small: true
                text: status.buttons === "cancel" ? panel.model.texts.cancel : panel.model.texts.disconnect
                onClicked: panel.model.disconnect()
            }
        }
    }
}
