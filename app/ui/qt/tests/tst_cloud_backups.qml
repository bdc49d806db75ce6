import QtQuick
import QtTest
import Quarnel

// The account panel's Cloud Backups card and the manage-backups modal over a projects root
// with "Banking" and "Shop", against the loopback backend's sync routes and object store with
// the real zip and unzip: back up now, the project's backups, restore, delete.
Item {
    id: root
    readonly property ProjectScreenModel projectScreen: WindowModels.projectScreen
    width: 1200; height: 1000

    ProjectScreen { id: screen; anchors.fill: parent }

    function find(item, name) {
        if (item.objectName === name) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found) return found
        }
        return null
    }
    function findHidden(item, name) {
        if (!item) return null
        if (item.objectName === name) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findHidden(item.children[i], name)
            if (found) return found
        }
        return null
    }
    function row(name) { return find(screen, "projectRow-" + name) }
    // Every value `read` gives each time `item` changes `property`, until `stop`.
    function record(item, property, read) {
        const seen = []
        const handler = () => seen.push(read())
        item[property + "Changed"].connect(handler)
        return { seen: seen, stop: () => item[property + "Changed"].disconnect(handler) }
    }
    // Caught between its ends: a change made at once jumps from one end to the other, while a
    // loaded machine may draw only a frame or two of a motion, anywhere along it.
    function partway(value) { return value > 0 && value < 1 }
    function overlayShown(kind) {
        for (const overlay of projectScreen.overlays) if (overlay.kind === kind) return overlay.shown
        return false
    }

    TestCase {
        name: "CloudBackups"
        when: windowShown

        function test_1_theCardCountsTheCloudAndOpensTheModalOverThePanel() {
            projectScreen.activate("settings")
            tryVerify(() => find(screen, "cloudBackupsCard") !== null)
            const card = find(screen, "cloudBackupsCard")
            tryCompare(find(card, "cloudProjectCount"), "text", "0")
            compare(find(card, "cloudBackupCount").text, "0")
            // The figures are title-2 text over body labels in the secondary label colour.
            for (const figure of ["cloudProjectCount", "cloudBackupCount"])
                compare(find(card, figure).font.pixelSize, Theme.title2Size)
            for (const label of ["cloudProjectsLabel", "cloudBackupsLabel"]) {
                compare(find(card, label).color, Theme.secondaryLabel)
                compare(find(card, label).font.pixelSize, Theme.bodySize)
            }
            mouseClick(find(card, "manageBackupsButton"))
            tryVerify(() => find(screen, "cloudBackupsModal") !== null)
            // The modal fades in over the quick ease-in-out, caught on the way.
            const modal = find(screen, "cloudBackupsModal")
            compare([modal.opening.enterMs, modal.opening.enterEasing], [Theme.quickMs, Easing.InOutQuad])
            const fading = record(modal, "opacity", () => modal.opacity)
            tryCompare(modal, "opacity", 1)
            fading.stop()
            verify(fading.seen.some(partway), JSON.stringify(fading.seen))
            verify(overlayShown("account"))  // the panel stays open underneath
            tryCompare(find(screen, "backedUpCount"), "text", "0 of 2 backed up")
            compare(row("Banking").row.statusText, "Not backed up")
            // A project the cloud does not back up says so in the secondary label colour.
            compare(find(row("Banking"), "rowStatus").color, Theme.secondaryLabel)
            compare(find(row("Banking"), "rowStatus").font.pixelSize, Theme.bodySize)
            verify(!find(row("Shop"), "countButton").visible)
            verify(find(row("Shop"), "backupButton").visible)
            verify(!find(screen, "noProjects").visible)
            // The body texts in the body style, the refresh symbol in the title-3 style.
            compare(find(screen, "backedUpCount").font.pixelSize, Theme.bodySize)
            compare(find(screen, "refreshButton").font.pixelSize, Theme.title3Size)
            // The note's symbol takes the body style it sits beside.
            compare(find(screen, "autoBackupSymbol").size, Theme.bodySize)
        }

        function test_2_backUpNowListsTheBackupInTheRowAndTheCard() {
            mouseClick(find(row("Shop"), "backupButton"))
            tryCompare(find(find(screen, "successBanner"), "bannerText"), "text", "Backup created successfully", 30000)
            tryCompare(find(screen, "backedUpCount"), "text", "1 of 2 backed up")
            const shop = row("Shop")
            verify(shop.row.statusText.startsWith("Backed up "), shop.row.statusText)
            compare(shop.row.statusColor, "green")
            verify(find(shop, "countButton").visible)
            // The backups area opens over the quick ease-in-out, growing as it fades in.
            const area = find(shop, "backupsArea")
            compare([shop.expansion.enterMs, shop.expansion.leaveMs, shop.expansion.enterEasing],
                    [Theme.quickMs, Theme.quickMs, Easing.InOutQuad])
            const opening = record(area, "opacity", () => ({ opacity: area.opacity, height: area.height }))
            mouseClick(find(shop, "countButton"))
            tryVerify(() => find(shop, "backupLine-0") !== null && find(shop, "backupLine-0").visible)
            tryCompare(area, "opacity", 1)
            opening.stop()
            const full = area.height
            verify(opening.seen.some(s => partway(s.opacity) && s.height > 0 && s.height < full),
                   JSON.stringify(opening.seen))
            verify(!find(shop, "backupLine-1"))
            // The medium date with the short time ("Dec 19, 2026, 5:24 PM"), and each line's help.
            const line = find(shop, "backupLine-0")
            verify(/^[A-Z][a-z]{2} \d{1,2}, \d{4}/.test(find(line, "backupDate").text), find(line, "backupDate").text)
            compare(find(line, "restoreLine").help, "Restore this backup")
            compare(find(line, "deleteLine").help, "Delete this backup")
            // The project icon in the title-3 style; the row's and the line's other symbols in the body style.
            compare(find(shop, "projectIcon").size, Theme.title3Size)
            for (const symbol of ["countChevron", "backupSymbol"]) compare(find(shop, symbol).size, Theme.bodySize, symbol)
            for (const symbol of ["zipSymbol", "restoreLine", "deleteLine"]) compare(find(line, symbol).size, Theme.bodySize, symbol)
            // The banner's symbols in the body style of its message.
            compare(find(find(screen, "successBanner"), "bannerSymbol").size, Theme.bodySize)
            compare(find(find(screen, "successBanner"), "bannerDismiss").size, Theme.bodySize)
            // Either banner's dismiss removes both.
            mouseClick(find(find(screen, "successBanner"), "bannerDismiss"))
            verify(!find(screen, "successBanner").visible)
        }

        // Each opening of the modal builds its rows afresh: the row expanded before is collapsed,
        // with no backups loaded, until it is opened again.
        function test_2b_aReopenedModalStartsWithItsRowsCollapsed() {
            verify(row("Shop").row.isExpanded)
            projectScreen.dismissOverlay("cloudSyncBackups")
            tryVerify(() => find(screen, "cloudBackupsModal") === null)
            mouseClick(find(screen, "manageBackupsButton"))
            tryVerify(() => find(screen, "cloudBackupsModal") !== null)
            tryVerify(() => row("Shop") !== null && find(row("Shop"), "countButton").visible)
            const shop = row("Shop")
            verify(!shop.row.isExpanded)
            verify(!find(shop, "backupLine-0") || !find(shop, "backupLine-0").visible)
            mouseClick(find(shop, "countButton"))
            tryVerify(() => find(shop, "backupLine-0") !== null && find(shop, "backupLine-0").visible)
            tryCompare(find(shop, "backupsArea"), "opacity", 1)
            waitForRendering(shop)
        }

        function test_3_cancellingARestoreChangesNothing() {
            const shop = row("Shop")
            mouseClick(find(find(shop, "backupLine-0"), "restoreLine"))
            const confirmation = find(screen, "restoreConfirmation")
            verify(confirmation.visible)
            compare(find(confirmation, "confirmTitle").text, "Restore Backup?")
            mouseClick(find(confirmation, "confirm-cancel"))
            verify(!confirmation.visible)
            verify(!find(screen, "successBanner").visible && !find(screen, "errorBanner").visible)
        }

        function test_4_aMergedRestoreSaysSo() {
            mouseClick(find(find(row("Shop"), "backupLine-0"), "restoreLine"))
            waitForRendering(find(screen, "restoreConfirmation"))
            mouseClick(find(find(screen, "restoreConfirmation"), "confirm-merge"))
            tryCompare(find(find(screen, "successBanner"), "bannerText"), "text", "Restore completed successfully", 30000)
            verify(fixture.projectFolders().includes("Shop"))
        }

        function test_5_aCloudOnlyProjectIsBroughtBack() {
            fixture.removeLocalProject("Shop")
            mouseClick(find(screen, "refreshButton"))
            tryCompare(row("Shop").row, "statusText", "Cloud only • Not on this computer")
            const shop = row("Shop")
            compare(shop.row.statusColor, "orange")
            verify(!find(shop, "backupButton").visible)
            mouseClick(find(shop, "restoreButton"))
            const confirmation = find(screen, "restoreConfirmation")
            compare(find(confirmation, "confirmTitle").text, "Restore Project?")
            compare(find(confirmation, "confirmMessage").text, "This will download 'Shop' from the cloud to this computer.")
            waitForRendering(confirmation)
            mouseClick(find(confirmation, "confirm-cloud"))
            tryCompare(find(find(screen, "successBanner"), "bannerText"), "text", "'Shop' restored successfully", 30000)
            verify(fixture.projectFolders().includes("Shop"))
            tryVerify(() => row("Shop").row.showsBackupButton)
        }

        function test_6_deletingTheBackupEmptiesTheRow() {
            const shop = row("Shop")
            if (!shop.row.isExpanded) mouseClick(find(shop, "countButton"))
            tryVerify(() => find(shop, "backupLine-0") !== null && find(shop, "backupLine-0").visible)
            mouseClick(find(find(shop, "backupLine-0"), "deleteLine"))
            tryCompare(find(screen, "backedUpCount"), "text", "0 of 2 backed up", 30000)
            compare(row("Shop").row.statusText, "Not backed up")
            // Closing the modal leaves the panel, whose card reloads when shown again.
            projectScreen.dismissOverlay("cloudSyncBackups")
            tryVerify(() => find(screen, "cloudBackupsModal") === null)
            verify(overlayShown("account"))
        }

        // "No projects found", which stands in the list's place while it is empty, is full width
        // and leading, inset by the default padding of 16 on every side. (The cloud of these
        // cases keeps a project, so the box is read while the list hides it.)
        function test_7_theEmptyListsTextIsInsetByTheDefaultPadding() {
            mouseClick(find(screen, "manageBackupsButton"))
            tryVerify(() => find(screen, "cloudBackupsModal") !== null)
            const box = findHidden(find(screen, "cloudBackupsModal"), "noProjects")
            verify(box !== null)
            const text = box.children[0]
            compare(text.text, "No projects found")
            compare([text.x, text.y], [16, 16])
            compare(text.horizontalAlignment, Text.AlignLeft)
            compare(box.implicitHeight, text.implicitHeight + 32)
            box.width = 400
            compare(text.width, 400 - 32)
            compare(box.radius, 10)
            verify(Qt.colorEqual(box.color, Qt.rgba(1, 1, 1, 0.05)))
            projectScreen.dismissOverlay("cloudSyncBackups")
            tryVerify(() => find(screen, "cloudBackupsModal") === null)
        }
    }
}
