import QtQuick
import QtQuick.Controls
import Quarnel

// The quick-connect panel's iOS half: the Xcode banner, the "Physical Device" switch, then the
// simulator section or, with the switch on, the physical device section. Every text, colour and
// state comes from the model; a click starts one operation and returns.
Column {
    id: root
    required property DevicePreviewModel model
    required property var ios
    required property var looks
    readonly property bool mirroring: ios.mirroring
    readonly property var sim: ios.simulator
    readonly property var dev: ios.device
    spacing: 10

    XcodeAvailabilityBanner {
        objectName: "xcodeBanner"
        width: root.width
        looks: root.looks
        issue: root.ios.banner
        onFixRequested: root.model.fixXcodeIssue()
    }
    Item {
        width: root.width; height: mirroringSwitch.implicitHeight
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.ios.mirroringLabel
            font.pixelSize: looks.bodySize
            color: Theme.label
        }
        Switch {
            id: mirroringSwitch
            objectName: "mirroringSwitch"
            anchors.right: parent.right
            checked: root.mirroring
            // A pill in the accent colour while on, so the state reads at a glance on the dark card.
            indicator: Rectangle {
                implicitWidth: looks.switchWidth; implicitHeight: looks.switchHeight
                x: mirroringSwitch.width - width - mirroringSwitch.rightPadding
                y: (mirroringSwitch.height - height) / 2
                radius: height / 2
                color: mirroringSwitch.checked ? looks.accent : looks.switchOffFill
                Rectangle {
                    width: parent.height - 4; height: width; radius: width / 2
                    y: 2
                    x: mirroringSwitch.checked ? parent.width - width - 2 : 2
                    color: Theme.label
                }
            }
            // A click writes the model; the switch then shows the model's state again, so a
            // change made elsewhere (a platform switch, an agent) shows too.
            onToggled: {
                root.model.setMirroringEnabled(checked)
                checked = Qt.binding(function() { return root.mirroring })
            }
        }
    }

    // --- Simulator -------------------------------------------------------------------------
    Column {
        objectName: "simulatorSection"
        visible: !root.mirroring
        width: root.width
        spacing: 10
        QuickConnectSectionHeader {
            width: root.width
            looks: root.looks
            title: root.sim.title
            refreshName: "simulatorRefresh"
            onRefresh: root.model.refreshSimulators()
        }
        QuickConnectPicker {
            objectName: "simulatorPicker"
            width: root.width
            looks: root.looks
            rowPrefix: "simulator"
            placeholder: root.sim.placeholder
            selected: root.sim.selected
            sections: {
                var list = []
                if (root.sim.running.length > 0) list.push({ heading: root.sim.runningHeading, rows: root.sim.running })
                list.push({ heading: root.sim.availableHeading, rows: root.sim.available })
                return list
            }
            onChosen: function(tag) { root.model.selectSimulator(tag) }
        }
        QuickConnectStatusRow {
            objectName: "simulatorStatus"
            width: root.width
            looks: root.looks
            visible: root.sim.hasStatus
            info: root.sim
        }
        PreviewButton {
            looks: root.looks
            objectName: "simulatorConnect"
            readonly property var info: root.sim.button
            visible: root.sim.hasStatus
            width: root.width
            prominent: true
            tint: info.orange ? looks.orange : looks.accent
            busy: info.spinner
            text: info.label
            enabled: info.enabled
            onClicked: root.model.connectSimulator()
        }
    }

    // --- Physical device ---------------------------------------------------------------------
    Column {
        objectName: "deviceSection"
        visible: root.mirroring
        width: root.width
        spacing: 10
        QuickConnectSectionHeader {
            width: root.width
            looks: root.looks
            title: root.dev.title
            refreshName: "deviceRefresh"
            onRefresh: root.model.refreshDevices()
        }
        QuickConnectPicker {
            objectName: "devicePicker"
            width: root.width
            looks: root.looks
            rowPrefix: "device"
            placeholder: root.dev.placeholder
            selected: root.dev.selected
            sections: [{ heading: "", rows: root.dev.rows }]
            onChosen: function(tag) { root.model.selectDevice(tag) }
        }
        QuickConnectStatusRow {
            objectName: "deviceStatus"
            width: root.width
            looks: root.looks
            visible: root.dev.hasStatus
            info: root.dev
        }
        PreviewButton {
            looks: root.looks
            objectName: "deviceConnect"
            readonly property var info: root.dev.button
            visible: root.dev.hasStatus
            width: root.width
            prominent: true
            tint: info.orange ? looks.orange : looks.accent
            busy: info.spinner
            text: info.label
            enabled: info.enabled
            // Pairs an unpaired device, connects a paired one.
            onClicked: root.model.connectDevice()
        }
        Text {
            objectName: "deviceError"
            visible: root.dev.error !== ""
            width: root.width
            text: root.dev.error
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: looks.bodySize
            color: looks.red
        }
    }
}
