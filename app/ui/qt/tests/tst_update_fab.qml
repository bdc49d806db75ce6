import QtQuick
import QtTest
import Quarnel

Item {
    id: root
    readonly property ShellModel shell: WindowModels.shell
    width: 1200; height: 1000

    UpdateNotices { id: notices; shell: WindowModels.shell }

    function find(item, name) {
        if (item.objectName === name) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found) return found
        }
        return null
    }

    TestCase {
        name: "UpdateFab"
        when: windowShown

        // The capsule's ends are continuous curves, as every glass button's, not circular arcs.
        function test_theCapsuleHasContinuousCorners() {
            shell.startCoordinators()
            tryCompare(shell, "updateKind", "optional", 2000)
            const fab = find(notices, "updateFab")
            tryCompare(fab, "opacity", 1, 3000)
            const capsule = find(fab, "updateFabCapsule")
            verify(capsule.drawnRadius !== undefined, "the capsule is not drawn with continuous corners")
            compare(capsule.drawnRadius, capsule.height / 2)
        }

        // The glass button's capsule takes the press's tint over the press length rather than
        // at once, as every glass button does.
        function test_theCapsuleStrengthensOverThePressLength() {
            shell.startCoordinators()
            tryCompare(shell, "updateKind", "optional", 2000)
            const fab = find(notices, "updateFab")
            tryCompare(fab, "opacity", 1, 3000)
            const capsule = find(fab, "updateFabCapsule")
            compare(capsule.color.a.toFixed(2), "0.15")
            mousePress(fab)
            compare(fab.tintStrength, 0.3)
            verify(capsule.color.a < 0.29, "at once: " + capsule.color.a)
            tryVerify(() => Math.abs(capsule.color.a - 0.3) < 0.01, Theme.pressMs * 10)
            mouseRelease(fab)
            tryVerify(() => Math.abs(capsule.color.a - 0.15) < 0.01, Theme.pressMs * 10)
        }

        // A change of severity moves the capsule's colour and the halo from the one shown to the
        // next on the notice's spring (0.55 s, damping 0.7): part-way values, and a swing past
        // the end as that spring has.
        function test_aChangeOfSeverityRidesTheNoticesSpring() {
            shell.startCoordinators()
            tryCompare(shell, "updateKind", "optional", 2000)
            const fab = find(notices, "updateFab")
            tryCompare(fab, "opacity", 1, 3000)
            const halo = find(fab, "breathingHalo")
            compare(halo.urgent, true)
            const capsule = find(fab, "updateFabCapsule")
            const from = Qt.rgba(fab.tint.r, fab.tint.g, fab.tint.b, 1)
            const urgencies = [], colours = []
            const noteUrgency = () => urgencies.push(halo.urgency)
            const noteColour = () => colours.push(Qt.rgba(capsule.color.r, capsule.color.g, capsule.color.b, 1))
            halo.urgencyChanged.connect(noteUrgency)
            capsule.colorChanged.connect(noteColour)
            fixture.offerInformationalUpdate()
            fixture.refreshUpdate()
            tryCompare(halo, "urgent", false, 2000)
            const to = Qt.rgba(fab.tint.r, fab.tint.g, fab.tint.b, 1)
            verify(!Qt.colorEqual(from, to), "the severities have their own colours")
            tryCompare(halo, "urgency", 0, 3000)
            tryCompare(fab, "blend", 1, 3000)
            halo.urgencyChanged.disconnect(noteUrgency)
            capsule.colorChanged.disconnect(noteColour)
            verify(urgencies.some(u => u > 0.1 && u < 0.9), "part-way: " + JSON.stringify(urgencies))
            verify(urgencies.some(u => u < -0.01), "past the end: " + JSON.stringify(urgencies))
            const between = c => Math.abs(c.r - from.r) > 0.02 && Math.abs(c.r - to.r) > 0.02
            verify(colours.some(between), "the capsule passes between the two colours")
            // Back to the recommended offer the other tests start from.
            fixture.offerUpdate()
            fixture.refreshUpdate()
            tryCompare(halo, "urgency", 1, 3000)
            tryCompare(fab, "blend", 1, 3000)
        }

        // The halo's glow is a disc in the severity's colour at the base opacity, which the
        // glow's own opacity then scales again.
        function test_theHaloGlowIsFilledAndDrawnAtTheBaseOpacity() {
            shell.startCoordinators()
            tryCompare(shell, "updateKind", "optional", 2000)
            const fab = find(notices, "updateFab")
            const halo = find(fab, "breathingHalo")
            const base = halo.urgent ? 0.55 : 0.35
            compare(halo.baseOpacity, base)
            fuzzyCompare(halo.glowFill.a, base, 0.005)
            compare([halo.glowFill.r, halo.glowFill.g, halo.glowFill.b], [fab.tint.r, fab.tint.g, fab.tint.b])
        }
    }
}
