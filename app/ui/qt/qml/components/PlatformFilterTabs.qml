import QtQuick
import Quarnel

// Narrows a list to one platform or shows all: all, a divider, then iOS and Android with
// their symbols. `selected` is "" for all platforms; a tab tells its choice through `chosen`,
// also when it is the one already selected.
ContinuousRectangle {
    id: tabs
    property string selected: ""
    property color accent: ComponentLooks.accent
    readonly property var names: ComponentLooks.widgets
    readonly property var choices: [{ value: "", title: names.allPlatformsTitle, symbol: "" },
                                    { value: "iOS", title: names.iosTitle, symbol: "apple.logo" },
                                    { value: "android", title: names.androidTitle, symbol: "cpu" }]
    signal chosen(string value)
    implicitWidth: row.implicitWidth + 8
    implicitHeight: row.implicitHeight + 8
    radius: 8
    color: Theme.at(Theme.secondaryLabel, 0.1)

    Row {
        id: row
        anchors.centerIn: parent
        Repeater {
            model: tabs.choices
            delegate: Row {
                required property var modelData
                required property int index
                // The platform's divider, 20 high, between "All" and the platforms.
                PlatformDivider {
                    objectName: "platformTabsDivider"
                    vertical: true
                    visible: index === 1
                    width: visible ? Theme.dividerThickness : 0; height: 20
                    anchors.verticalCenter: parent.verticalCenter
                }
                ContinuousRectangle {
                    objectName: "segment_" + modelData.title
                    readonly property bool isSelected: tabs.selected === modelData.value
                    width: label.implicitWidth + 24
                    height: label.implicitHeight + 12
                    radius: 6
                    color: isSelected ? Qt.rgba(tabs.accent.r, tabs.accent.g, tabs.accent.b, 0.2) : "transparent"
                    Row {
                        id: label
                        objectName: "segmentLabel"
                        anchors.centerIn: parent
                        spacing: 4
                        readonly property color ink: parent.isSelected ? tabs.accent : Theme.secondaryLabel
                        Symbol {
                            visible: modelData.symbol !== ""
                            anchors.verticalCenter: parent.verticalCenter
                            name: modelData.symbol
                            size: 13
                            color: label.ink
                        }
                        Text { anchors.verticalCenter: parent.verticalCenter; text: modelData.title; color: label.ink; font.pixelSize: Theme.bodySize }
                    }
                    MouseArea { anchors.fill: parent; onClicked: tabs.chosen(modelData.value) }
                }
            }
        }
    }
}
