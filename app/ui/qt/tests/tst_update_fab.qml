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
