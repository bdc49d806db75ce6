import QtQuick
import QtQuick.Layouts
import Quarnel

// The full-width strip naming a non-production backend; for production it draws nothing and
// takes no space.
Rectangle {
    id: ribbon
    property string environment
    readonly property var content: ComponentMeasures.envRibbon(environment)
    readonly property var looks: ComponentLooks.widgets
    readonly property bool shown: content.shown
    visible: shown
    implicitHeight: shown ? row.implicitHeight + 2 * looks.ribbonPadY : 0
    color: shown ? content.colour : "transparent"
    Accessible.role: Accessible.StaticText
    Accessible.name: shown ? content.accessibilityLabel : ""

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: ribbon.looks.ribbonSpacing
        Rectangle {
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
}
