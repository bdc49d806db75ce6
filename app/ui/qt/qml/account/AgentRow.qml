import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// One coding client in the setup modal: its symbol, name and badge, the install hint or the
// configuration file it would change, and a switch while it is installed. The whole row takes
// clicks; the switch toggles through the same action.
ContinuousRectangle {
    id: row
    property var detection: ({})
    readonly property bool installed: detection.installed ?? false
    readonly property color accent: ComponentLooks.accent
    readonly property color secondary: Theme.secondaryLabel
    readonly property var badgeTones: ({ "green": Theme.green, "secondary": Theme.secondaryLabel, "blue": Theme.blue })
    readonly property var badgeFills: ({ "green": Theme.at(Theme.green, 0.18), "secondary": Theme.at(Theme.gray, 0.18),
                                          "blue": Theme.at(Theme.highlight, 0.18) })
    signal toggled()
    objectName: "agentRow-" + (detection.agent ?? "")
    implicitHeight: content.implicitHeight + 20
    radius: 8
    color: Theme.at(Theme.controlBackground, 0.4)

    MouseArea { anchors.fill: parent; onClicked: row.toggled() }
    RowLayout {
        id: content
        anchors.fill: parent; anchors.margins: 10
        spacing: 12
        Symbol {
            objectName: "agentSymbol"
            Layout.preferredWidth: 28
            horizontalAlignment: Text.AlignHCenter
            name: row.detection.symbol ?? ""; size: Theme.title2Size
            color: row.installed ? row.accent : row.secondary
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            RowLayout {
                spacing: 6
                Text { objectName: "agentName"; text: row.detection.name ?? ""; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
                ContinuousRectangle {
                    objectName: "agentBadge"
                    readonly property string tone: row.detection.badgeColor ?? "secondary"
                    implicitWidth: badgeText.implicitWidth + 12; implicitHeight: badgeText.implicitHeight + 4
                    radius: 4
                    color: row.badgeFills[tone]
                    Text { id: badgeText; objectName: "agentBadgeText"; anchors.centerIn: parent; text: row.detection.badgeText ?? ""
                           color: row.badgeTones[parent.tone]; font.pixelSize: Theme.tinySize; font.weight: Font.DemiBold }
                }
            }
            Text {
                objectName: "agentDetail"
                Layout.fillWidth: true
                text: row.detection.detail ?? ""; textFormat: Text.PlainText
                color: row.secondary; font.pixelSize: Theme.bodySize
                wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight
            }
        }
        Switch {
            objectName: "agentSwitch"
            visible: row.installed
            checked: row.detection.selected ?? false
            // Any change of the value toggles; the row's state comes back from the model.
            onToggled: row.toggled()
        }
        Symbol { objectName: "agentUnavailable"; visible: !row.installed; name: "circle.slash"; size: Theme.bodySize; color: row.secondary }
    }
}
