import QtQuick
import Quarnel

// While nothing is connected: the phone's outline with what is missing and everything needed
// to connect a device without leaving the window. On Android, the AVDs with who holds each,
// the selected one's status and the one main button; on iOS, the Xcode banner, the "Physical
// Device" switch and the simulator or device section.
GlassPanel {
    id: panel
    objectName: "quickConnectPanel"
    required property DevicePreviewModel model
    readonly property var looks: model.looks
    readonly property var qc: panel.model.quickConnect
    readonly property bool android: panel.model.platform === "android"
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
        Symbol {
            objectName: "quickConnectSymbol"
            anchors.horizontalCenter: parent.horizontalCenter
            name: qc.symbol
            size: looks.headerSymbolSize
            font.weight: Font.Thin  // the lightest the face has
            color: looks.headerSymbolColor
        }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4
            Text {
                objectName: "quickConnectTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qc.title
                font.pixelSize: looks.headerTitleSize
                font.weight: Font.Medium
                color: looks.headerTitleColor
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, looks.headerSubtitleWidth)
                text: qc.subtitle
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: looks.headerSubtitleSize
                color: looks.headerSubtitleColor
            }
        }
        ContinuousRectangle {
            id: card
            anchors.horizontalCenter: parent.horizontalCenter
            width: looks.cardMaxWidth
            height: (panel.android ? section.implicitHeight : iosSection.implicitHeight) + 28
            radius: looks.cardRadius
            color: looks.cardFill
            clip: true
            IOSQuickConnectSection {
                id: iosSection
                x: 16; y: 14
                width: card.width - 32
                visible: !panel.android
                model: panel.model
                ios: qc.ios
                looks: panel.looks
            }
            Column {
                id: section
                x: 16; y: 14
                width: card.width - 32
                visible: panel.android
                spacing: 10
                Row {
                    objectName: "sdkMissingRow"
                    visible: qc.sdkMissing
                    width: parent.width
                    spacing: 6
                    // Centred on the text however many lines it wraps to.
                    Symbol { id: sdkMissingSymbol; objectName: "sdkMissingSymbol"; anchors.verticalCenter: parent.verticalCenter
                             name: "exclamationmark.triangle.fill"; size: looks.bodySize; color: looks.orange }
                    Text {
                        objectName: "sdkMissingText"
                        width: parent.width - sdkMissingSymbol.width - parent.spacing
                        text: qc.sdkMissingText
                        wrapMode: Text.Wrap
                        font.pixelSize: looks.bodySize
                        color: looks.orange
                    }
                }
                Item {
                    visible: !qc.sdkMissing
                    width: parent.width; height: looks.refreshSize
                    Text {
                        objectName: "emulatorSectionTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        text: qc.sectionTitle
                        font.pixelSize: looks.bodySize
                        color: looks.sectionTitleColor
                    }
                    Item {
                        objectName: "emulatorRefresh"
                        anchors.right: parent.right
                        width: looks.refreshSize; height: looks.refreshSize
                        Symbol { objectName: "refreshSymbol"; anchors.centerIn: parent; name: "arrow.clockwise"; size: 12; color: looks.sectionTitleColor
                                 font.weight: Font.Medium }
                        MouseArea { anchors.fill: parent; onClicked: panel.model.refreshEmulators() }
                    }
                }
                // The AVD picker: "Select AVD…" while nothing is chosen, then one row per AVD.
                QuickConnectPicker {
                    objectName: "avdPicker"
                    visible: !qc.sdkMissing
                    width: parent.width
                    looks: panel.looks
                    rowPrefix: "avd"
                    placeholder: qc.placeholder
                    selected: qc.selected
                    showsUnlistedTag: true
                    sections: [{ heading: "", rows: qc.rows.map(row => ({ tag: row.name, text: row.name, inUse: row.inUse })) }]
                    onChosen: function(tag) { panel.model.selectAVD(tag) }
                }
                QuickConnectStatusRow {
                    objectName: "emulatorStatus"
                    width: parent.width
                    looks: panel.looks
                    visible: !qc.sdkMissing && qc.selected !== ""
                    info: qc
                }
                PreviewButton {
                    looks: panel.looks
                    objectName: "emulatorConnect"
                    visible: qc.button.shows
                    width: parent.width
                    prominent: true
                    readonly property var state: qc.button
                    tint: state.orange ? looks.orange : looks.accent
                    busy: state.spinner
                    text: state.label
                    enabled: state.enabled
                    onClicked: panel.model.connectEmulator()
                }
                Text {
                    objectName: "emulatorError"
                    visible: !qc.sdkMissing && qc.error !== ""
                    width: parent.width
                    text: qc.error
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pixelSize: looks.bodySize
                    color: looks.red
                }
            }
        }
    }
}
