import QtQuick
import QtTest
import Quarnel

Item {
    id: root
    readonly property ShellModel shell: WindowModels.shell
    width: 1200; height: 1000
    property int clicksBeneath: 0

    MouseArea { anchors.fill: parent; onClicked: root.clicksBeneath++ }
    UpdateNotices { id: notices; shell: WindowModels.shell }
    OutageBlocker { id: blocker; shell: WindowModels.shell }

    TestCase {
        name: "OutageBlocker"
        when: windowShown

        function test_outageCoversEverythingUntilItClears() {
            shell.startCoordinators()
            tryCompare(shell, "outageShown", true, 2000)
            tryCompare(blocker, "opacity", 1, 1000)
            compare(shell.outageTitle, "Quarnel is temporarily unavailable")  // a blank title
            // The title in the title-2 size, the message in the body size, on a panel whose
            // shadow is black at 50 %, blurred 30 and 10 down.
            compare(findChild(blocker, "outageTitle").font.pixelSize, Theme.title2Size)
            compare(findChild(blocker, "outageMessage").font.pixelSize, Theme.bodySize)
            verify(Qt.colorEqual(findChild(blocker, "outageSymbol").color, Theme.red))  // the dark window's system red
            var panel = findChild(blocker, "outagePanel")
            fuzzyCompare(panel.shadowColor.a, 0.5, 0.01)
            compare([panel.shadowRadius, panel.shadowOffsetY], [30, 10])
            compare(shell.updateKind, "required")  // beneath it, also covered
            mouseClick(root, 20, 20)
            mouseClick(root, 600, 500)  // on the panel
            compare(root.clicksBeneath, 0)

            // The octagon in the semibold weight.
            compare(findChild(blocker, "outageSymbol").font.weight, Font.DemiBold)

            // Another outage: the panel's texts fade over to the new ones and its height follows
            // over the 0.2 s ease-in-out, rather than swapping at once.
            var title = findChild(blocker, "outageTitle"), message = findChild(blocker, "outageMessage")
            var heights = []
            var note = function() { heights.push(panel.height) }
            panel.heightChanged.connect(note)
            var before = panel.height
            fixture.setOutage("Scheduled maintenance",
                              "The test service is being moved to new machines. Runs, recordings and the AI service are paused until it is back; nothing you saved is lost, and the window goes on by itself once it ends.")
            fixture.refreshOutage()
            compare(shell.outageTitle, "Scheduled maintenance")
            compare(title.text, "Quarnel is temporarily unavailable", "not swapped at once")
            tryCompare(title, "text", "Scheduled maintenance", 1000)
            tryCompare(title.parent, "opacity", 1, 1000)
            tryVerify(function() { return panel.height === title.parent.implicitHeight + 80 && panel.height > before }, 1000)
            verify(heights.some(function(h) { return h > before + 1 && h < panel.height - 1 }), "the height moves: " + JSON.stringify(heights))
            panel.heightChanged.disconnect(note)

            fixture.clearOutage()
            fixture.refreshOutage()
            compare(shell.outageShown, false)
            tryCompare(blocker, "visible", false, 1000)
        }
    }
}
