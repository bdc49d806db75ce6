import QtQuick
import QtTest
import Quarnel

// The project "Shop" open; the settings sheet lists two AVDs, the second held by another
// instance, and its folder picker answers the Gradle project "ShopAndroid".
Item {
    id: root
    // The window's model, as the program hands it to the screens.
    readonly property var projectScreen: WindowModels.projectScreen
    width: 1400; height: 1000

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
    // A key of the settings file on disk, as it stands now.
    function stored(key) { return JSON.parse(fixture.settingsFileText() || "{}")[key] }
    function sheet() { return find(screen, "projectSettingsSheet") }
    function section(key) { return find(sheet(), "section_" + key) }
    function field(key, label) { return find(section(key), "field_" + label) }

    TestCase {
        name: "ProjectSettings"
        when: windowShown

        function typeText(text) { for (const c of text) keyClick(c) }
        function opening(item) {
            if (item.objectName === "sectionFields" && item.motion.moving) return true
            for (let i = 0; i < item.children.length; ++i) if (opening(item.children[i])) return true
            return false
        }
        function openSheet() {
            mouseClick(find(screen, "action-projectSettings"))
            tryVerify(() => sheet() !== null)
            tryVerify(() => find(field("android", "Default AVD"), "devicePicker").count === 3)
            // A person clicks a section's fields once they have opened.
            tryVerify(() => !opening(sheet()))
            return sheet()
        }
        function cleanup() {
            projectScreen.dismissOverlay("projectSettings")
            tryVerify(() => sheet() === null)
        }

        function test_1_aFreshProjectIsNotReadyAndListsTheAVDsWithTheirHolders() {
            openSheet()
            compare(find(sheet(), "readinessLine").text, "Configure platforms to enable scheduled builds")
            compare(find(field("android", "Android Project Path"), "folderDisplay").text, "No project selected")
            const picker = find(field("android", "Default AVD"), "devicePicker")
            compare(picker.currentText, "Select an AVD...")
            mouseClick(picker)
            tryCompare(picker.popup, "opened", true)
            const held = find(picker.popup.contentItem, "pickerEntry_Tablet_API_33")
            verify(held)
            verify(held.contentItem.children[2].text === "(In use by Quarnel #4242)")
            keyClick(Qt.Key_Escape)
            tryCompare(picker.popup, "opened", false)
            verify(fixture.calls().indexOf("view project_settings") >= 0)
        }

        function test_2_browsingAGradleFolderFindsItsIdAndWritesTheFile() {
            openSheet()
            mouseClick(find(field("android", "Android Project Path"), "browse"))
            verify(fixture.calls().indexOf("choose folder Select Android Project Directory") >= 0)
            tryCompare(find(field("android", "Application ID"), "identifierField"), "text", "com.example.shop")
            compare(find(field("android", "Android Project Path"), "folderDisplay").text, "ShopAndroid")
            verify(find(field("android", "Android Project Path"), "fieldCheck"))
            verify(find(find(section("android"), "sectionHeader_android"), "sectionReady"))
            compare(find(sheet(), "readinessLine").text, "Android ready \u2022 Configure iOS for full support")
            verify(stored("androidProjectPath").endsWith("/ShopAndroid"))
            compare(stored("applicationId"), "com.example.shop")
        }

        function test_3_theAVDAndTheBuildSwitchAreWrittenAsTheyAreChosen() {
            openSheet()
            const picker = find(field("android", "Default AVD"), "devicePicker")
            mouseClick(picker)
            tryCompare(picker.popup, "opened", true)
            mouseClick(find(picker.popup.contentItem, "pickerEntry_Pixel_7_API_34"))
            tryCompare(picker, "currentText", "Pixel_7_API_34")
            tryVerify(() => stored("avdName") === "Pixel_7_API_34")
            verify(find(field("android", "Default AVD"), "fieldCheck"))
            const toggle = find(section("android"), "buildToggle_android")
            mouseClick(toggle)
            tryVerify(() => stored("androidBuildBeforeScheduledRuns") === true)
            // Back to the placeholder: no AVD stored, no check mark.
            mouseClick(picker)
            tryCompare(picker.popup, "opened", true)
            mouseClick(find(picker.popup.contentItem, "pickerEntry_Select an AVD..."))
            tryVerify(() => stored("avdName") === undefined)
            compare(find(field("android", "Default AVD"), "fieldCheck"), null)
        }

        function test_4_theBundleIdIsStoredKeystrokeByKeystrokeAndEmptiedToNone() {
            openSheet()
            const input = find(field("iOS", "Bundle Identifier"), "identifierField")
            mouseClick(input)
            typeText("com.x")
            tryVerify(() => stored("bundleIdentifier") === "com.x")
            verify(find(field("iOS", "Bundle Identifier"), "fieldCheck"))
            for (let i = 0; i < 5; ++i) keyClick(Qt.Key_Backspace)
            tryVerify(() => stored("bundleIdentifier") === undefined)
            compare(find(field("iOS", "Bundle Identifier"), "fieldCheck"), null)
        }

        // A section's header: the platform symbol at the title-3 size, the title as a headline.
        function test_4a_aSectionHeaderShowsItsSymbolAtTheTitle3Size() {
            openSheet()
            for (const key of ["iOS", "android"]) {
                const header = find(section(key), "sectionHeader_" + key)
                compare(find(header, "sectionIcon").size, Theme.title3Size, key)
                const title = find(header, "sectionTitle")
                compare(title.font.pixelSize, Theme.headlineSize, key)
                compare(title.font.weight, Theme.headlineWeight, key)
            }
        }

        // The scrolling stack spans its whole area, the delete button with it; the header row and
        // each field's label row stand at the platform's default spacing.
        function test_4aa_theSettingsStackFillsItsAreaAndTheRowsTakeTheDefaultSpacing() {
            openSheet()
            const stack = find(sheet(), "settingsStack")
            const area = stack.parent.parent
            compare(stack.width, area.width)
            compare(find(sheet(), "deleteProject").width, stack.width)
            const icon = find(sheet(), "settingsIcon"), title = find(sheet(), "settingsTitle")
            compare(title.x - (icon.x + icon.width), Theme.defaultSpacing)
            const rows = []
            const collect = item => {
                if (item.objectName === "fieldLabelRow") rows.push(item)
                for (let i = 0; i < item.children.length; ++i) collect(item.children[i])
            }
            collect(sheet())
            verify(rows.length > 0, "label rows")
            for (const row of rows) compare(row.spacing, Theme.defaultSpacing)
            // One with a mark shows it 8 after its label.
            const marked = rows.filter(r => r.children[1].visible)
            verify(marked.length > 0, "a label with its mark")
            const label = marked[0].children[0], mark = marked[0].children[1]
            compare(mark.x - (label.x + label.width), Theme.defaultSpacing)
            // Side by side, the platforms stand either side of the platform's upright divider.
            const divider = find(sheet(), "platformSectionsDivider")
            verify(divider !== null, "the sections side by side")
            verify(Qt.colorEqual(divider.color, Theme.divider), "divider " + divider.color)
            compare(divider.width, Theme.dividerThickness)
        }

        function test_4b_aSectionClosesAndOpensOverTheQuickEaseGrowingAndFading() {
            openSheet()
            const panel = find(section("iOS"), "sectionFields")
            const full = panel.height
            compare(panel.motion.leaveMs, Theme.quickMs)
            compare(panel.motion.enterMs, Theme.quickMs)
            compare(panel.motion.leaveEasing, Easing.InOutQuad)
            const seen = []
            const note = () => seen.push({ height: panel.height, opacity: panel.opacity })
            panel.opacityChanged.connect(note)
            mouseClick(find(section("iOS"), "sectionHeader_iOS"))
            verify(panel.visible)  // it stays while it closes
            tryVerify(() => !panel.visible)
            verify(seen.some(s => s.height > 0.1 * full && s.height < 0.9 * full && s.opacity > 0.1 && s.opacity < 0.9),
                   JSON.stringify(seen))
            seen.length = 0
            mouseClick(find(section("iOS"), "sectionHeader_iOS"))
            verify(panel.visible)
            tryVerify(() => panel.opacity === 1 && !panel.motion.moving)
            panel.opacityChanged.disconnect(note)
            tryCompare(panel, "height", panel.implicitHeight)
            verify(seen.some(s => s.height > 0.1 * full && s.height < 0.9 * full), JSON.stringify(seen))
        }

        function test_5_aCollapsedSectionOpensExpandedAtTheNextPresentation() {
            openSheet()
            mouseClick(find(section("iOS"), "sectionHeader_iOS"))
            tryVerify(() => field("iOS", "Bundle Identifier") === null)
            compare(find(find(section("iOS"), "sectionHeader_iOS"), "sectionChevron").name, "chevron.down")
            mouseClick(find(sheet(), "settingsDone"))
            tryVerify(() => sheet() === null)
            verify(projectScreen.overlays.some(o => o.kind === "projectSettings" && !o.shown))
            openSheet()
            verify(field("iOS", "Bundle Identifier"))
        }

        // Escape is the sheet's cancel action wherever the focus is in it, as after tabbing
        // from the field to the buttons.
        function test_5b_escapeCancelsTheDeletionSheetWithTheFocusOnAButton() {
            openSheet()
            mouseClick(find(sheet(), "deleteProject"))
            const deletion = find(sheet(), "projectDeletionSheet")
            tryVerify(() => deletion.visible)
            find(deletion, "deletionCancel").forceActiveFocus()
            keyClick(Qt.Key_Escape)
            tryCompare(deletion, "visible", false)
            verify(sheet() !== null)
            verify(fixture.projectFolderExists("Shop"))
        }

        function test_6_theDeletionSheetAsksForTheExactPhrase() {
            openSheet()
            mouseClick(find(sheet(), "deleteProject"))
            const deletion = find(sheet(), "projectDeletionSheet")
            tryVerify(() => deletion.visible)
            compare(find(deletion, "deletionPhrase").text, "delete Shop")
            verify(find(deletion, "deletionExplanation").text.indexOf("\"Shop\". Cloud backups") > 0)
            const input = find(deletion, "deletionField")
            mouseClick(input)
            typeText("delete shop")
            compare(find(deletion, "deletionConfirm").enabled, false)
            keyClick(Qt.Key_Return)  // not enabled: nothing happens
            verify(fixture.projectFolderExists("Shop"))
            keyClick(Qt.Key_Escape)
            tryCompare(deletion, "visible", false)
            // Reopened: empty again.
            mouseClick(find(sheet(), "deleteProject"))
            tryCompare(deletion, "visible", true)
            compare(input.text, "")
            mouseClick(input)
            typeText("  delete Shop")
            tryCompare(find(deletion, "deletionConfirm"), "enabled", true)
            keyClick(Qt.Key_Return)
            tryVerify(() => sheet() === null)
            verify(!fixture.projectFolderExists("Shop"))
            compare(projectScreen.face, "actions")
        }
    }
}
