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

    function find(item, name) {
        if (item.objectName === name) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found) return found
        }
        return null
    }

    TestCase {
        name: "UpdateBlocker"
        when: windowShown

        function test_requiredUpdateBlocksEveryClick() {
            shell.startCoordinators()
            tryCompare(shell, "updateKind", "required", 2000)
            verify(find(notices, "updateBlocker").visible)
            verify(!find(notices, "updateFab").visible)
            compare(fixture.calls().filter(call => call.startsWith("view ")), ["view app_update_blocker"])
            mouseClick(root, 20, 500)
            mouseClick(root, 1100, 30)
            compare(root.clicksBeneath, 0)
            shell.dismissUpdate()  // a required update cannot be put off
            compare(shell.updateKind, "required")
        }

        function test_theBlockerOffersTheDownloadAndQuitQuarnelAndNothingElse() {
            shell.startCoordinators()
            tryCompare(shell, "updateKind", "required", 2000)
            const blocker = find(notices, "updateBlocker")
            compare(find(blocker, "updateTitle").text, shell.updateNotice.title)
            verify(["Update required", "Update required to continue"].indexOf(find(blocker, "updateTitle").text) >= 0)
            compare(find(blocker, "updatePrimary").text, "Download update")
            const quit = find(blocker, "updateSecondary")
            compare(quit.text, "Quit Quarnel")
            verify(find(blocker, "newVersion").text.endsWith(")"))  // always with the build
            // The blocker's panel is glass without a tint; the floating button, absent here,
            // is the glass button (tint 0.15, 0.3 pressed) that says what it is.
            compare(find(blocker, "updateBlockerPanel").hasTint, false)
            const fab = find(notices, "updateFab")
            compare(fab.tintStrength, 0.15)
            compare(fab.accessibleName, "Quarnel update available")
            compare(fab.accessibleHint, "Opens update details")
            mouseClick(quit)
            compare(fixture.calls().filter(call => call === "quit").length, 1)
            compare(root.clicksBeneath, 0)
        }

        // The panel's title is in the second title size and the version card's arrow in the
        // third; the button's halo glows with a blur of 4.
        function test_theNoticesFaces() {
            shell.startCoordinators()
            tryCompare(shell, "updateKind", "required", 2000)
            const blocker = find(notices, "updateBlocker")
            const title = find(blocker, "updateTitle")
            compare(title.font.pixelSize, Theme.title2Size)
            compare(title.font.weight, Font.DemiBold)
            compare(find(blocker, "versionArrow").size, Theme.title3Size)
            compare(find(blocker, "versionArrow").font.weight, Font.DemiBold)
            // Both actions in the large control size.
            for (const name of ["updatePrimary", "updateSecondary"]) {
                const button = find(blocker, name)
                compare([button.height, button.font.pixelSize], [Theme.largeControlHeight, Theme.largeControlFontSize], name)
            }
            // The version card is its row and the 16 padding either side, not the column's width.
            const card = find(blocker, "versionCard")
            const row = find(blocker, "currentVersion").parent.parent
            compare(card.width, row.implicitWidth + 32)
            verify(card.width < find(blocker, "updateTitle").parent.width, "narrower than the column")
            // The header's symbol in the semibold weight, drawn where shader effects are.
            const glyph = Qt.createQmlObject("import Quarnel; UpdateNoticeGlyph {}", root)
            compare(find(glyph, "updateGlyphSymbol").font.weight, Font.DemiBold)
            glyph.destroy()
            // Made here itself: the button makes its glow only where shader effects are drawn.
            const glow = Qt.createQmlObject("import Quarnel; UpdateHaloGlow {}", root)
            compare(find(glow, "haloBlur").radius, 4)
            glow.destroy()
        }

        // The blocker leaves as it came, fading over 0.2 s, still showing the required update
        // and taking no click as it goes; it says once more that it is shown when it comes back.
        function test_zz_theBlockerFadesOutWhenTheUpdateIsNoLongerRequired() {
            shell.startCoordinators()
            tryCompare(shell, "updateKind", "required", 2000)
            const blocker = find(notices, "updateBlocker")
            tryCompare(blocker, "opacity", 1)
            const title = find(blocker, "updateTitle").text
            fixture.offerUpdate()
            fixture.refreshUpdate()
            compare(shell.updateKind, "optional")
            verify(blocker.visible, "fading out")
            verify(blocker.opacity > 0.5)
            compare(find(blocker, "updateTitle").text, title)
            const clicks = root.clicksBeneath
            mouseClick(root, 20, 500)
            compare(root.clicksBeneath, clicks + 1)
            tryCompare(blocker, "visible", false, Theme.quickMs * 10)
        }

        // A new required release animates over the quick ease-in-out: the panel crossfades from
        // the release it showed to the new one. The same release read again changes nothing.
        function test_aNewRequiredReleaseIsAnimatedAndTheSameOneIsNot() {
            shell.startCoordinators()
            tryCompare(shell, "updateKind", "required", 2000)
            const blocker = find(notices, "updateBlocker")
            tryCompare(blocker, "opacity", 1)
            const body = find(blocker, "updateBlockerBody"), leaving = find(blocker, "updateBlockerLeavingBody")
            const before = find(body, "newVersion").text
            compare(shell.updateBlockerKey, "required-9.0.0-1")
            fixture.refreshUpdate()
            compare(blocker.swapping, false, "the same release does not animate")
            const seen = []
            body.opacityChanged.connect(() => seen.push(body.opacity))
            fixture.requireRelease("9.1.0", 0, "Safer runs.")
            fixture.refreshUpdate()
            compare(shell.updateBlockerKey, "required-9.1.0-0")
            compare(find(body, "newVersion").text, "9.1.0 (0)")
            verify(leaving.visible, "the release it showed fades out")
            compare(find(leaving, "newVersion").text, before)
            tryCompare(blocker, "swapping", false, Theme.quickMs * 10)
            verify(!leaving.visible)
            compare(body.opacity, 1)
            verify(seen.some((o) => o > 0 && o < 1), JSON.stringify(seen))
        }

        // The notes are inline Markdown only: emphasis, code and links are drawn, while headings,
        // lists and quotes read as they are written.
        function test_theReleaseNotesRenderInlineMarkdownOnly() {
            shell.startCoordinators()
            tryCompare(shell, "updateKind", "required", 2000)
            fixture.requireRelease("9.2.0", 3, "# Big release\n- **Faster** runs with `quarnel`\n> see [notes](https://example.invalid/notes)")
            fixture.refreshUpdate()
            const notes = find(find(notices, "updateBlockerBody"), "releaseNotes")
            compare(notes.textFormat, TextEdit.RichText)
            // In the body's primary colour, as the title and the new version.
            verify(Qt.colorEqual(notes.color, Theme.label), "notes " + notes.color)
            const plain = notes.getText(0, notes.length).replace(/\u2028|\u2029/g, "\n")
            compare(plain, "# Big release\n- Faster runs with quarnel\n> see notes")
            const formatted = notes.getFormattedText(0, notes.length)
            verify(/font-weight:(600|700)[^>]*>Faster/.test(formatted), formatted)
            verify(/href="https:\/\/example.invalid\/notes"/.test(formatted), formatted)
            verify(!/<h1|<li|<blockquote/.test(formatted), formatted)
        }

        function test_aFailedInstallationSaysWhyInTheBlocker() {
            shell.startCoordinators()
            tryCompare(shell, "updateKind", "required", 2000)
            const progress = find(notices, "updateBlockerProgress")
            verify(!progress.visible)
            fixture.failUpdate("The update's signature does not match the release key; nothing was installed.")
            verify(progress.visible)
            compare(progress.text, "The update's signature does not match the release key; nothing was installed.")
            verify(!shell.updateBusy)  // the user may try again
        }
    }
}
