import QtQuick

// The suite row over the test columns: "All", one tab per top-level suite with its test count
// and, while a parent suite is expanded, a second row with the parent's chip and its sub-suites.
// Every look comes from the suite tab bar's model; a tap goes back to it.
Column {
    id: row
    readonly property var looks: editorScreen.looks
    spacing: looks.suiteTabSpacing

    component Tab: Rectangle {
        id: tab
        property var look: ({})
        signal tapped()
        objectName: "suiteTab_" + (look.title || "")
        height: editorScreen.looks.suiteTabHeight
        width: content.implicitWidth + 2 * editorScreen.looks.suiteTabPaddingX
        radius: height / 2
        color: look.fill || "transparent"
        border.color: look.border || "transparent"
        border.width: look.borderWidth || 1
        scale: look.scale || 1
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 6
            opacity: tab.look.contentOpacity === undefined ? 1 : tab.look.contentOpacity
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: tab.look.title || ""
                color: "white"
                font.pixelSize: editorScreen.looks.suiteTabTextSize
                font.weight: tab.look.semibold ? Font.DemiBold : Font.Normal
            }
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(18, countText.implicitWidth + 10); height: 16; radius: 8
                color: tab.look.countPill || "transparent"
                Text { id: countText; anchors.centerIn: parent; text: tab.look.count === undefined ? "" : tab.look.count
                       color: "white"; font.pixelSize: 11; font.weight: Font.DemiBold }
            }
            Symbol {
                visible: (tab.look.chevron || "") !== ""
                anchors.verticalCenter: parent.verticalCenter
                name: tab.look.chevron || "chevron.right"; size: 10; color: "white"
            }
        }
        MouseArea {
            anchors.fill: parent
            enabled: tab.look.enabled !== false
            cursorShape: Qt.PointingHandCursor
            // The tap rebuilds the tabs, this one among them: it acts once the click is over.
            onClicked: Qt.callLater(tab.tapped)
        }
    }

    Row {
        objectName: "suiteTabs"
        spacing: editorScreen.looks.suiteTabSpacing
        Tab { look: editorScreen.allSuitesTab; onTapped: editorScreen.tapAllSuites() }
        Repeater {
            model: editorScreen.suiteTabs
            delegate: Tab { look: modelData; onTapped: editorScreen.tapSuite(modelData.id) }
        }
    }
    Row {
        objectName: "subSuiteTabs"
        visible: editorScreen.subSuiteTabs.length > 0
        spacing: editorScreen.looks.suiteTabSpacing
        Repeater {
            model: editorScreen.subSuiteTabs
            delegate: Tab {
                look: modelData
                onTapped: modelData.isParentChip ? editorScreen.tapSuiteChip(modelData.id) : editorScreen.tapSuite(modelData.id)
            }
        }
    }
}
