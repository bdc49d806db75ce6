import QtQuick
import QtQuick.Layouts
import Quarnel

// The environment ribbon's badge and message, in a file of its own so that Qt Quick Layouts and
// the strip's faces load only where a ribbon is shown, never at a production start.
RowLayout {
    id: row
    // The strip it is laid out in, its words and looks.
    required property EnvRibbon ribbon
    spacing: ribbon.looks.ribbonSpacing
    ContinuousRectangle {
        implicitWidth: badgeText.implicitWidth + 2 * ribbon.looks.ribbonBadgePadX
        implicitHeight: badgeText.implicitHeight + 2 * ribbon.looks.ribbonBadgePadY
        radius: ribbon.looks.ribbonBadgeRadius
        color: ribbon.looks.ribbonBadgeFill
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: ribbon.shown ? ribbon.content.shortName : ""
            color: Theme.label
            font.pixelSize: ribbon.looks.ribbonFontSize
            font.bold: true
            font.family: "monospace"
        }
    }
    Text {
        text: ribbon.shown ? ribbon.content.message : ""
        color: ribbon.looks.ribbonText
        font.pixelSize: ribbon.looks.ribbonFontSize
        font.weight: Font.Medium
    }
}
