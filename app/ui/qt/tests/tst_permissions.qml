import QtQuick
import QtTest
import Quarnel

Item {
    id: root
    readonly property ShellModel shell: WindowModels.shell
    width: 1200; height: 1000

    PermissionsGate { id: gate; anchors.fill: parent; accent: Qt.rgba(0.133, 0.827, 0.933, 1) }

    function find(item, name) {
        if (item.objectName === name) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found) return found
        }
        return null
    }

    TestCase {
        name: "PermissionsGate"
        when: windowShown

        function test_1_theCardKeepsItsSizeAndReportsItsAppearanceOnce() {
            const card = find(gate, "permissionsCard")
            compare(card.width, 540)
            compare(card.height, 720)
            // The local-network mark in the dark window's system red while the permission is missing.
            verify(Qt.colorEqual(find(gate, "localNetworkMark").color, Theme.red))
            compare(fixture.calls().filter(call => call.startsWith("view ")), ["view permissions_gate"])
        }

        function test_2_theDataHandlingSectionOpensAndClosesOnItsHeader() {
            const entries = find(gate, "dataHandlingEntries")
            const chevron = find(gate, "dataHandlingChevron")
            compare(entries.visible, false)
            compare(chevron.name, "chevron.down")
            const closedHeight = find(gate, "dataHandling").height
            mouseClick(find(gate, "dataHandlingHeader"))
            compare(chevron.name, "chevron.up")
            tryCompare(entries, "opacity", 1, 1000)
            verify(entries.visible)
            tryVerify(() => find(gate, "dataHandling").height > closedHeight + 200, 1000)
            compare(shell.dataHandling.map(entry => entry.title),
                    ["Runs on your Mac", "Sent to Quarnel's backend, then deleted", "Stored on Quarnel's backend"])
            mouseClick(find(gate, "dataHandlingHeader"))
            compare(chevron.name, "chevron.down")
            tryCompare(entries, "visible", false, 1000)
        }
    }
}
