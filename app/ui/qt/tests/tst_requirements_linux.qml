import QtQuick
import QtTest
import Quarnel

// The gate on a Linux machine with Debian's adb found, no emulator, and iOS switched on by hand.
Item {
    id: root
    readonly property ShellModel shell: WindowModels.shell
    width: 1200; height: 1000

    RequirementsGate { id: gate; anchors.fill: parent; accent: Qt.rgba(0.133, 0.827, 0.933, 1) }

    function find(item, name) {
        if (item.objectName === name) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found) return found
        }
        return null
    }
    function all(item, name, out) {
        if (item.objectName === name) out.push(item)
        for (let i = 0; i < item.children.length; ++i) all(item.children[i], name, out)
        return out
    }
    function texts(item, out) {
        if (item.text !== undefined && typeof item.text === "string" && item.visible) out.push(item.text)
        for (let i = 0; i < item.children.length; ++i) texts(item.children[i], out)
        return out
    }

    TestCase {
        name: "RequirementsGateOnLinux"
        when: windowShown

        function test_1_xcodeRowsSayMacOSOnlyAndOfferNothing() {
            tryVerify(() => shell.statuses.xcodeLicense === "missing" && shell.statuses.adb === "satisfied")
            waitForRendering(gate)
            // The three Xcode rows have no action at all, so their buttons are named "action-".
            compare(all(gate, "action-", []).filter(b => b.visible).length, 0)
            compare(all(gate, "action-", []).length, 3)
            // No row waits on anything: every status is known, so no spinner turns.
            compare(all(gate, "statusSpinner", []).filter(s => s.visible).length, 0)
            const shown = texts(gate, []).join("\n")
            verify(shown.indexOf("Xcode runs only on macOS") >= 0)
            verify(shown.indexOf("brew") < 0)
            verify(shown.indexOf("App Store") < 0)
            verify(shown.indexOf("Quickest install:  sudo apt install adb") >= 0)
            // The emulator row says where the SDK goes in its own words; no variable is read, so none is named.
            verify(shown.indexOf("let the Setup Wizard download the SDK") >= 0)
            verify(shown.indexOf("ANDROID_HOME") < 0)
        }

        function test_2_theEmulatorRowOffersTheDownload() {
            mouseClick(find(gate, "chip-ios"))  // iOS off again brings the Android rows into view
            compare(shell.iosEnabled, false)
            const button = find(gate, "action-openDownload")
            waitForRendering(gate)
            verify(button.visible)
            mouseClick(button)
            verify(fixture.calls().indexOf("open https://developer.android.com/studio") >= 0)
        }
    }
}
