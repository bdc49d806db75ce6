import QtQuick
import QtQuick.Layouts
import Quarnel

// The dark panel over the authored test's column while the session prepares the device,
// before its first goal: what it does now, the build's progress, the preview's connection
// phase, and a cancel button.
ContinuousRectangle {
    id: banner
    objectName: "authoringSetupBanner"
    required property AuthoringSessionModel session
    required property var looks     // the authoring looks
    readonly property var panel: looks.panel
    readonly property var measures: looks.banner

    implicitHeight: column.implicitHeight + 2 * panel.padY
    radius: panel.cornerRadius
    color: Theme.at(Theme.black, panel.fillOpacity)
    border.width: 1
    border.color: Theme.at(Theme.label, panel.edgeOpacity)

    ColumnLayout {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top }
        anchors { leftMargin: banner.panel.padX; rightMargin: banner.panel.padX; topMargin: banner.panel.padY }
        spacing: banner.measures.spacing

        RowLayout {
            Layout.fillWidth: true
            spacing: banner.measures.titleSpacing
            AccentSpinner {
                Layout.alignment: Qt.AlignTop
                size: banner.panel.spinnerSize
                primaryColor: banner.looks.accent
                secondaryColor: banner.looks.lightAccent
            }
            Text {
                objectName: "bannerTitle"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                text: banner.session.bannerTitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: "monospace"; font.pixelSize: banner.measures.titleFontSize; font.weight: Font.DemiBold
                color: banner.looks.accent
            }
            AuthoringPanelButton {
                objectName: "bannerCancel"
                Layout.alignment: Qt.AlignTop
                looks: banner.looks.hud
                plain: true
                symbol: banner.measures.cancelSymbol
                help: banner.measures.cancelHelp
                tint: Theme.at(Theme.red, banner.measures.cancelOpacity)
                onClicked: banner.session.requestStop()
            }
        }
        RowLayout {
            objectName: "bannerBuildRow"
            Layout.fillWidth: true
            visible: banner.session.buildMessage !== ""
            spacing: banner.measures.rowSpacing
            Symbol {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: banner.measures.symbolTopPad
                name: banner.measures.buildSymbol
                size: banner.measures.symbolSize
                color: banner.looks.accent
                opacity: banner.measures.buildSymbolOpacity
            }
            Text {
                objectName: "bannerBuildText"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: banner.session.buildMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: banner.measures.lineMaxLines
                elide: Text.ElideRight
                font.family: "monospace"; font.pixelSize: banner.measures.lineFontSize
                color: Theme.at(Theme.label, banner.measures.lineOpacity)
            }
        }
        RowLayout {
            objectName: "bannerConnectionRow"
            Layout.fillWidth: true
            visible: banner.session.showsConnection
            spacing: banner.measures.rowSpacing
            Symbol {
                objectName: "bannerConnectionSymbol"
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: banner.measures.symbolTopPad
                name: banner.session.connectionSymbol
                size: banner.measures.symbolSize
                color: banner.session.connectionTint === "green" ? Theme.green
                     : banner.session.connectionTint === "orange" ? Theme.orange : banner.looks.accent
                opacity: banner.session.connectionSymbolOpacity
            }
            Text {
                objectName: "bannerConnectionText"
                Layout.fillWidth: true
                // Wraps within the row instead of widening it.
                Layout.preferredWidth: 1
                text: banner.session.connectionText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: banner.measures.lineMaxLines
                elide: Text.ElideRight
                font.family: "monospace"; font.pixelSize: banner.measures.lineFontSize
                color: Theme.at(Theme.label, banner.measures.lineOpacity)
            }
            AccentSpinner {
                objectName: "bannerConnectionSpinner"
                Layout.alignment: Qt.AlignTop
                visible: banner.session.connectionSpinner
                size: banner.panel.spinnerSize
                primaryColor: banner.looks.accent
                secondaryColor: banner.looks.lightAccent
            }
        }
    }
}
