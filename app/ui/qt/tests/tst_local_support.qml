import QtQuick
import QtQuick.Controls
import QtTest
import Quarnel

// The account panel's local-inference card: on a machine that passes the capability check it
// shows with its master switch, and the switch turned on brings the on-device and Claude rows
// as the manager publishes them; on a machine that does not, the card is left out.
Item {
    id: root
    width: 1200; height: 1000

    ProjectScreen { id: screen; anchors.fill: parent }

    function find(item, name) {
        if (!item) return null
        if (item.objectName === name && item.visible) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found) return found
        }
        return null
    }

    // An item of that name whether it is shown or not.
    function findAny(item, name) {
        if (!item) return null
        if (item.objectName === name) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findAny(item.children[i], name)
            if (found) return found
        }
        return null
    }

    TestCase {
        name: "LocalSupport"
        when: windowShown

        function panel() {
            WindowModels.projectScreen.activate("settings")
            let found = null
            tryVerify(() => { found = find(root, "accountPanel"); return found !== null }, 3000, "the account panel")
            return found
        }

        function test_theCardShowsWhereTheCapabilityCheckPasses() {
            const account = panel()
            if (!localSupportEligible) {
                compare(find(account, "localSupportCard"), null, "left out where the machine cannot run it")
                compare(find(account, "localSupportSlot"), null, "and it takes no space")
                return
            }
            let card = null
            tryVerify(() => { card = find(account, "localSupportCard"); return card !== null }, 3000, "the card")
            compare(card.title, "Local Support")
            compare(find(card, "localSupportBadge"), null, "no badge while off")
            compare(find(card, "localSupportDescription").text,
                    "Run eligible Quarnel inference without the Quarnel cloud doing the work — on this machine (private, offline-capable) or through your own Claude subscription.")
            compare(find(card, "localSupportOnDevice"), null, "no engine rows while off")
            const master = find(card, "localSupportMaster")
            tryVerify(() => master.enabled, 5000, "the master switch once the status is in")
            // The panel scrolls; the switch is flipped where it stands, as a click on it would.
            master.toggle()
            master.toggled()
            tryVerify(() => master.checked, 10000, "on, as the manager turned it")
            tryVerify(() => find(card, "localSupportOnDevice") !== null && find(card, "localSupportClaude") !== null, 5000,
                      "both engine rows")
            verify(find(card, "localSupportBadge") !== null, "a badge while on")
            compare(find(card, "onDeviceCaption").text,
                    "Runs eligible inference on this machine via a local Ollama runtime — private and offline-capable.")
            // Without a signed-in user the setup cannot fetch its model list and stops.
            let tryAgain = null
            tryVerify(() => { tryAgain = find(card, "onDeviceTryAgain"); return tryAgain !== null }, 10000,
                      "the stopped setup offers Try Again")
            const line = find(card, "onDeviceStatusLine")
            tryVerify(() => tryAgain.y - (line.y + line.height) === 8, 3000, "Try Again stands 8 under the failure's text")
            // The status line's symbol and text are centred on one another, as a row of the
            // checking or installing line is, whatever the text's height.
            const symbol = find(line, "onDeviceFailureSymbol"), text = find(line, "onDeviceStatusText")
            verify(symbol !== null && symbol.visible, "the failure's triangle")
            fuzzyCompare(symbol.y + symbol.height / 2, line.height / 2, 0.5)
            fuzzyCompare(text.y + text.height / 2, line.height / 2, 0.5)
            // No Claude Code here: its line offers a Re-check of the small size beside the row's Try Again.
            let recheck = null
            tryVerify(() => { recheck = find(card, "claudeRecheck"); return recheck !== null }, 5000, "Claude's Re-check")
            verify(recheck.font.pixelSize < tryAgain.font.pixelSize, "Re-check takes the small control text")
            verify(recheck.height < tryAgain.height, "and the smaller face")
            // Checking for the runtime and for the Claude account turn the platform's own small
            // spinner, not the accent ring.
            for (const name of ["onDeviceSpinner", "claudeSpinner"]) {
                const spinner = findAny(card, name)
                verify(spinner instanceof PlatformSpinner, name + " is the platform's spinner")
                compare([spinner.width, spinner.height], [Theme.smallSpinnerSize, Theme.smallSpinnerSize], name)
            }
        }
    }
}
