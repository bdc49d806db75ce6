import QtQuick
import QtQuick.Layouts
import Quarnel

// The dark panel over the authored test's column while a goal runs: what the session does,
// and its pause and stop buttons. It writes to the session only through those buttons.
ContinuousRectangle {
    id: hud
    objectName: "authoringHud"
    required property AuthoringSessionModel session
    required property var looks     // the authoring looks
    readonly property var panel: looks.panel
    readonly property var measures: looks.hud

    implicitHeight: row.implicitHeight + 2 * panel.padY
    radius: panel.cornerRadius
    color: Theme.at(Theme.black, panel.fillOpacity)
    border.width: 1
    border.color: Theme.at(Theme.label, panel.edgeOpacity)

    RowLayout {
        id: row
        anchors { left: parent.left; right: parent.right; top: parent.top }
        anchors { leftMargin: hud.panel.padX; rightMargin: hud.panel.padX; topMargin: hud.panel.padY }
        spacing: hud.measures.spacing

        Item {
            objectName: "hudStatus"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: hud.measures.iconTopPad
            implicitWidth: hud.measures.iconSize; implicitHeight: hud.measures.iconSize
            readonly property string symbol: hud.session.statusSymbol
            Symbol {
                objectName: "hudStatusSymbol"
                anchors.centerIn: parent
                visible: parent.symbol !== ""
                name: parent.symbol
                size: hud.measures.iconSize
                color: hud.session.isPaused ? Theme.orange : Theme.green
                opacity: hud.measures.statusIconOpacity
            }
            Loader {
                objectName: "hudSpinner"
                anchors.centerIn: parent
                active: parent.symbol === ""
                sourceComponent: AccentSpinner {
                    size: hud.panel.spinnerSize
                    primaryColor: hud.looks.accent
                    secondaryColor: hud.looks.lightAccent
                }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: hud.measures.textSpacing
            Text {
                objectName: "hudGoal"
                Layout.fillWidth: true
                visible: hud.session.showsGoalLine
                text: hud.session.goalName
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: "monospace"; font.pixelSize: hud.measures.goalFontSize; font.weight: Font.DemiBold
                color: Theme.at(Theme.label, hud.measures.goalOpacity)
            }
            Text {
                objectName: "hudActivity"
                Layout.fillWidth: true
                text: hud.session.activityText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: hud.measures.activityMaxLines
                elide: Text.ElideRight
                font.family: "monospace"; font.pixelSize: hud.measures.activityFontSize
                color: Theme.at(Theme.label, hud.measures.activityOpacity)
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignVCenter
            spacing: hud.measures.buttonSpacing
            AuthoringPanelButton {
                objectName: "hudPause"
                looks: hud.measures
                symbol: hud.session.pauseSymbol
                help: hud.session.pauseHelp
                tint: Theme.at(Theme.label, hud.measures.pauseTintOpacity)
                enabled: hud.session.isRunning
                onClicked: hud.session.togglePause()
            }
            AuthoringPanelButton {
                objectName: "hudStop"
                looks: hud.measures
                symbol: hud.measures.stopSymbol
                help: hud.measures.stopHelp
                tint: Qt.rgba(hud.looks.accent.r, hud.looks.accent.g, hud.looks.accent.b, hud.measures.stopTintOpacity)
                enabled: hud.session.isRunning
                onClicked: hud.session.requestStop()
            }
        }
    }
}
