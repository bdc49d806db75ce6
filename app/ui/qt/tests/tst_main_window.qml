import QtQuick
import QtTest
import Quarnel

// The main window makes its schema alert after its first frame, or as soon as it has something
// to show; the notices drawn with Qt Quick Controls (the update notices, the outage blocker) and
// the real menu bar only when first needed; the folder panel when it is first presented; each
// is kept once made.
Item {
    id: root

    function find(item, name) {
        if (item.objectName === name) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found) return found
        }
        return null
    }

    TestCase {
        name: "MainWindow"
        when: windowShown
        property var window: null

        function init() {
            window = createTemporaryObject(Qt.createComponent("qrc:/Quarnel/qml/MainWindow.qml"), root)
            verify(window !== null)
            // Keys go to the active window.
            window.requestActivate()
            tryVerify(() => window.active)
        }

        // The titles the first frame shows are the real bar's pixels, and the window below the
        // bar starts where it did.
        function test_theTitlesAreTheBarsPixels() {
            waitForRendering(window.contentItem)
            const titles = grabImage(window.menuBar)
            const height = window.menuBar.height
            find(window.contentItem, "menuBarHost").make()
            tryVerify(() => window.menuBar.objectName !== "menuTitles")
            compare(window.menuBar.height, height)
            compare(find(window.contentItem, "windowBody").y, height)
            waitForRendering(window.contentItem)
            const bar = grabImage(window.menuBar)
            compare(bar.width, titles.width)
            for (let y = 0; y < titles.height; ++y)
                for (let x = 0; x < titles.width; ++x)
                    if (String(titles.pixel(x, y)) !== String(bar.pixel(x, y)))
                        fail(`pixel ${x},${y}: ${titles.pixel(x, y)} where the bar has ${bar.pixel(x, y)}`)
        }

        // The bar is drawn in the window's dark look, not as the desktop's light strip: its fill
        // and its titles are those of the window's palette, before and after the real bar is made.
        function test_theBarIsDark() {
            waitForRendering(window.contentItem)
            const titles = grabImage(window.menuBar)
            const fill = window.shell.looks.menuBarFill
            const corner = titles.pixel(titles.width - 2, 2)
            compare(Math.round(corner.r * 255), Math.round(fill.r * 255))
            compare(Math.round(corner.g * 255), Math.round(fill.g * 255))
            compare(Math.round(corner.b * 255), Math.round(fill.b * 255))
            verify(corner.r < 0.3 && corner.g < 0.3 && corner.b < 0.3, "a dark bar")
            // The File menu opens over the same dark look.
            mouseClick(window.menuBar, 10, window.menuBar.height / 2)
            tryVerify(() => window.menuBar.objectName !== "menuTitles")
            const file = window.menuBar.menus[0]
            tryVerify(() => file.visible)
            compare(String(file.palette.base), String(window.shell.looks.menuFill))
            compare(String(file.palette.text), String(window.shell.looks.menuText))
            keyClick(Qt.Key_Escape)
            tryVerify(() => !file.visible)
        }

        // An entry with a shortcut shows it at its trailing edge, in the menu's own colours, as a
        // desktop's menus do; an entry without one shows none.
        function test_theMenusShowTheirShortcuts() {
            waitForRendering(window.contentItem)
            mouseClick(window.menuBar, 10, window.menuBar.height / 2)
            tryVerify(() => window.menuBar.objectName !== "menuTitles")
            const file = window.menuBar.menus[0]
            tryVerify(() => file.visible)
            tryVerify(() => file.itemAt(2).mapToItem(null, 0, 0).y > file.itemAt(0).mapToItem(null, 0, 0).y)
            const shortcutOf = (entry) => find(entry, "menuShortcut")
            for (const [entry, text] of [[file.itemAt(0), "Ctrl+N"], [file.itemAt(2), "Ctrl+Q"]]) {
                const keys = shortcutOf(entry)
                verify(keys !== null, text)
                compare(keys.text, text)
                verify(keys.visible)
                compare(String(keys.color), String(window.shell.looks.menuText))
                // At the entry's trailing edge, clear of its title.
                const right = keys.mapToItem(entry, keys.width, 0).x
                verify(right <= entry.width && right > entry.width - 20, `${text} ends at ${right} of ${entry.width}`)
                const title = entry.contentItem.children[0]
                const gap = keys.mapToItem(entry, 0, 0).x - title.mapToItem(entry, title.width, 0).x
                verify(gap >= window.menuBar.shortcutGap - 0.5, `${text} stands ${gap} from its title`)
            }
            compare(file.itemAt(2).text, window.shell.looks.quitTitle)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !file.visible)
            const help = window.menuBar.menus[1]
            help.open()
            tryVerify(() => help.visible)
            compare(shortcutOf(help.itemAt(0)).text, "Ctrl+?")
            compare(shortcutOf(help.itemAt(3)).text, "")
            help.close()
        }

        // Ctrl+Q closes the window as its close button does, with the titles only and with the
        // real bar; so does the File menu's Quit.
        function test_quitClosesTheWindow() {
            const closes = []
            window.closing.connect(() => closes.push("closing"))
            keyClick(Qt.Key_Q, Qt.ControlModifier)
            tryVerify(() => !window.visible, 2000, "Ctrl+Q before the bar is made")
            compare(closes.length, 1)

            window.show()
            window.requestActivate()
            tryVerify(() => window.active)
            find(window.contentItem, "menuBarHost").make()
            tryVerify(() => window.menuBar.objectName !== "menuTitles")
            keyClick(Qt.Key_Q, Qt.ControlModifier)
            tryVerify(() => !window.visible, 2000, "Ctrl+Q with the real bar")
            compare(closes.length, 2)

            window.show()
            window.requestActivate()
            tryVerify(() => window.active)
            mouseClick(window.menuBar, 10, window.menuBar.height / 2)
            const file = window.menuBar.menus[0]
            tryVerify(() => file.visible)
            tryVerify(() => file.itemAt(2).mapToItem(null, 0, 0).y > file.itemAt(0).mapToItem(null, 0, 0).y)
            const quit = file.itemAt(2)
            mouseClick(quit, quit.width / 2, quit.height / 2)
            tryVerify(() => !window.visible, 2000, "the menu's Quit")
            compare(closes.length, 3)
        }

        // Before the first frame is marked nothing hidden is made; the alert comes when a
        // document is too new, takes Escape, and stays made once dismissed.
        function test_aLayerIsMadeWhenItHasSomethingToShow() {
            verify(!find(window.contentItem, "outageBlocker"))
            verify(!find(window.contentItem, "updateFab"))
            verify(!find(window.contentItem, "schemaAlert"))
            verify(!find(window.contentItem, "folderPanel"))
            fixture.reportTooNewDocument()
            tryVerify(() => find(window.contentItem, "schemaAlert") !== null && find(window.contentItem, "schemaAlert").visible)
            const alert = find(window.contentItem, "schemaAlert")
            tryVerify(() => alert.activeFocus)
            keyClick(Qt.Key_Escape)
            verify(!alert.visible)
            compare(find(window.contentItem, "schemaAlert"), alert)
            verify(!find(window.contentItem, "outageBlocker"))
        }

        function test_theRestAreMadeWhenFirstNeeded() {
            // The first frame has the bar's titles without Qt Quick Controls' bar or menus, and
            // so does the window after it, its menus' shortcuts its own.
            compare(window.menuBar.objectName, "menuTitles")
            compare(window.menuBar.titles.length, 2)
            window.firstFrameShown = true
            verify(find(window.contentItem, "schemaAlert") !== null)
            compare(window.menuBar.objectName, "menuTitles")
            keyClick(Qt.Key_N, Qt.ControlModifier)
            tryVerify(() => fixture.calls().indexOf("new instance") >= 0, 2000, fixture.calls().join("; "))
            // A title clicked makes the real bar in the titles' place and opens its menu.
            const titles = window.menuBar
            mouseClick(titles, 10, titles.height / 2)
            tryVerify(() => window.menuBar.objectName !== "menuTitles")
            const menus = window.menuBar.menus
            compare(menus.length, 2)
            compare(menus[0].objectName, "fileMenu")
            tryVerify(() => menus[0].visible)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !menus[0].visible)
            // The entries in their order, each once, the separators in their places.
            compare(menus[0].count, 3)
            compare(menus[0].itemAt(0).action.shortcut, "Ctrl+N")
            verify(!menus[0].itemAt(1).hasOwnProperty("action"))
            compare(menus[0].itemAt(2).action.text, "Quit")
            compare(menus[0].itemAt(2).action.shortcut, "Ctrl+Q")
            compare(menus[1].count, 6)
            compare(menus[1].itemAt(0).action.shortcut, "Ctrl+?")
            verify(!menus[1].itemAt(1).hasOwnProperty("action"))
            verify(!menus[1].itemAt(2).action.enabled)
            verify(!menus[1].itemAt(4).hasOwnProperty("action"))
            const bar = window.menuBar
            window.firstFrameShown = false
            window.firstFrameShown = true
            compare(window.menuBar, bar)
            compare(menus[1].count, 6)
            // The notices wait for their first news.
            verify(!find(window.contentItem, "outageBlocker"))
            verify(!find(window.contentItem, "updateFab"))
            // The folder panel waits for its first presentation, then appears from hidden.
            verify(!find(window.contentItem, "folderPanel"))
            fixture.presentFolderPanel(false)
            tryVerify(() => find(window.contentItem, "folderPanel") !== null)
            let dialog = find(window.contentItem, "folderPanel")
            while (!dialog.hasOwnProperty("sizing")) dialog = dialog.parent
            verify(dialog.visible)
            tryCompare(dialog, "opacity", 1)
        }
    }
}
