import QtQuick
import QtTest
import Quarnel

// The project "Shop" with its test "Checkout" in the suite "Smoke" and the usage of its two
// runs: 4 credits two days ago, 3.5 an hour ago (1.25 of them healing the failed check); the
// project "Banking" used 1 credit yesterday.
Item {
    id: root
    // The window's models, as the program hands it to the screens.
    readonly property var projectScreen: WindowModels.projectScreen
    readonly property var editorOverlays: WindowModels.editorOverlays
    width: 1400; height: 1000

    ProjectScreen { id: screen; anchors.fill: parent }

    function find(item, name) {
        if (!item) return null
        if (item.objectName === name && item.visible !== false) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found) return found
        }
        return null
    }
    function findAll(item, name, into) {
        if (!item) return into
        if (item.objectName === name && item.visible) into.push(item)
        for (let i = 0; i < item.children.length; ++i) findAll(item.children[i], name, into)
        return into
    }
    function textsOf(item, into) {
        if (item.text !== undefined && item.visible && typeof item.text === "string" && item.text !== "") into.push(item.text)
        for (let i = 0; i < item.children.length; ++i) textsOf(item.children[i], into)
        return into
    }
    function rowTexts(list) {
        return findAll(list, "costRowTitle", []).map(t => t.text)
    }

    TestCase {
        name: "Costs"
        when: windowShown

        function cleanup() {
            editorOverlays.closeSuiteAnalytics()
            editorOverlays.closeTestAnalytics()
            projectScreen.dismissOverlay("costDashboard")
            tryVerify(() => find(screen, "costDashboardModal") === null)
        }

        // The editor's overlays lie over the editor's panel alone, not the device preview or
        // the toolbar: each backdrop covers that panel and its card is centred on it.
        function test_0_theEditorsOverlaysLieOverTheEditorsPanel() {
            editorOverlays.openTestAnalytics(editorOverlays.firstTestId())
            const view = find(screen, "testAnalyticsView")
            verify(view)
            const editor = find(screen, "editorPanel")
            const area = find(screen, "editorOverlayArea")
            verify(area, "the overlays' own area")
            const e = editor.mapToItem(root, 0, 0), a = area.mapToItem(root, 0, 0)
            compare(Qt.rect(a.x, a.y, area.width, area.height), Qt.rect(e.x, e.y, editor.width, editor.height))
            verify(editor.width < root.width - 100, "the panel leaves room for the preview: " + editor.width)
            let scaffold = view
            while (scaffold && (scaffold.panel === undefined || scaffold.settled === undefined)) scaffold = scaffold.parent
            verify(scaffold, "the modal around the view")
            const card = scaffold.panel
            tryVerify(() => scaffold.settled)
            const s = scaffold.mapToItem(root, 0, 0)
            compare(Qt.rect(s.x, s.y, scaffold.width, scaffold.height), Qt.rect(e.x, e.y, editor.width, editor.height))
            tryVerify(() => {
                const c = card.mapToItem(root, card.width / 2, card.height / 2)
                return Math.abs(c.x - (e.x + editor.width / 2)) <= 1 && Math.abs(c.y - (e.y + editor.height / 2)) <= 1
            }, 3000, "the card is centred on the editor's panel")
            verify(card.width <= editor.width && card.height <= editor.height, "sized from the panel")
        }

        function test_1_theTestSectionShowsTheAveragesTheLatestRunAndItsHealing() {
            editorOverlays.openTestAnalytics(editorOverlays.firstTestId())
            const view = find(screen, "testAnalyticsView")
            verify(view)
            const section = find(view, "costSection")
            verify(section)
            tryCompare(find(find(section, "costStatBox_Avg Credits/Run"), "costStatValue"), "text", "3.750 credits")
            compare(find(find(section, "costStatBox_Runs Analyzed"), "costStatValue").text, "2")
            // The average's box draws the coin glyph; the runs' box a symbol.
            verify(find(find(section, "costStatBox_Avg Credits/Run"), "statCoin"))
            compare(find(find(section, "costStatBox_Runs Analyzed"), "statCoin"), null)
            compare(find(section, "costEmpty"), null)
            // A box's figure stands in the monospaced title-3 face, semibold.
            const figure = find(find(section, "costStatBox_Runs Analyzed"), "costStatValue")
            compare([figure.font.family, figure.font.pixelSize, figure.font.weight], ["monospace", Theme.title3Size, Font.DemiBold])
            // The two boxes share the row, a grid's default 8 apart.
            const left = find(section, "costStatBox_Avg Credits/Run"), right = find(section, "costStatBox_Runs Analyzed")
            compare(right.x - (left.x + left.width), 8)
            fuzzyCompare(left.width, right.width, 1)

            const lastRun = find(section, "lastRunList")
            compare(rowTexts(lastRun), ["Tap the Sign in button", "Check the basket shows 1 item"])
            // Two requests show their count; one shows none.
            compare(findAll(lastRun, "costRowRequests", []).map(t => t.text), ["2 req"])
            compare(findAll(lastRun, "costRowValue", []).map(t => t.text), ["0.500 credits", "1.750 credits"])

            // The healing total keeps the body face and only its digits equal-width.
            const total = find(section, "selfHealingTotal")
            compare(total.text, "1.250 credits")
            verify(total.digitWidth > 0, "the total is drawn with equal-width digits")
            verify(total.font.family !== "monospace", "the total keeps the body face")
            compare(total.font.pixelSize, Theme.bodySize)
            compare(rowTexts(find(section, "selfHealingList")), ["Check the basket shows 1 item"])

            const averages = findAll(find(section, "costList"), "costRowValue", []).map(t => t.text)
            compare(averages[0], "2.125 credits avg")  // the visual check, highest first
            verify(averages.every(t => /^\d+\.\d{3} credits avg$/.test(t)))
            verify(textsOf(section, []).indexOf("Visualassert") >= 0)
            // Each block after the grid is preceded by the platform's divider.
            const dividers = findAll(section, "costDivider", []).filter(d => d.visible)
            verify(dividers.length >= 2, "dividers before the blocks")
            for (const divider of dividers) {
                verify(Qt.colorEqual(divider.color, Theme.divider), "divider " + divider.color)
                compare(divider.height, Theme.dividerThickness)
            }
        }

        function test_2_aNewRunRedrawsTheSectionWhenTheAnalyticsOpenAgain() {
            fixture.recordCostRun(2.75)
            editorOverlays.openTestAnalytics(editorOverlays.firstTestId())
            const section = find(find(screen, "testAnalyticsView"), "costSection")
            tryCompare(find(find(section, "costStatBox_Runs Analyzed"), "costStatValue"), "text", "3")
            // The latest run is now a single tap: no healing block, and its divider goes with it.
            compare(find(section, "selfHealingList"), null)
            compare(rowTexts(find(section, "lastRunList")), ["Tap the Sign in button"])
        }

        function test_3_theSuiteSectionShowsItsTotalsAndCreditsByTest() {
            editorOverlays.openSuiteAnalytics(fixture.suiteId("Smoke"))
            const view = find(screen, "suiteAnalyticsView")
            verify(view)
            const section = find(view, "costSection")
            tryVerify(() => find(section, "costStatBox_Total Credits") !== null)
            const value = (title) => find(find(section, "costStatBox_" + title), "costStatValue").text
            compare(value("Total Runs"), "3")  // the run the last case recorded included
            compare(value("Total Credits"), "10.250 credits")
            verify(find(find(section, "costStatBox_Total Credits"), "statCoin"))
            compare(rowTexts(find(section, "costList")), ["Checkout"])
            // A suite never shows the interaction types.
            compare(find(section, "lastRunList"), null)
            compare(find(section, "selfHealingList"), null)
        }

        function test_4_aSuiteWithoutRunsShowsOnlyItsEmptyText() {
            editorOverlays.openSuiteAnalytics(fixture.suiteId("Payments"))
            const section = find(find(screen, "suiteAnalyticsView"), "costSection")
            verify(section)
            compare(find(section, "costEmptyText").text, "No credit data yet. Run tests to collect data.")
            // The chart symbol stands in the body style with its text.
            compare(find(section, "costEmptySymbol").size, Theme.bodySize)
            compare(findAll(section, "costStatValue", []).length, 0)
        }

        function test_5_theDashboardLoadsTheFiguresOfEveryProject() {
            projectScreen.openCostDashboard()
            const modal = find(screen, "costDashboardModal")
            verify(modal)
            tryVerify(() => find(modal, "costTotals") !== null)
            const card = (title) => find(find(modal, "creditCard_" + title), "creditCardValue").text
            compare(card("All Time"), "11.250 credits")
            compare(card("24 Hours"), "6.250 credits")
            // The legend gives the 24-hour figure, not the all-time one.
            compare(find(modal, "costLegend").text, "Test Execution: 6.250 credits")
            const projects = find(modal, "breakdown_Credits by Project")
            compare(findAll(projects, "breakdownValue", []).map(t => t.text), ["10.250 credits", "1.000 credits"])
            verify(find(modal, "breakdown_Highest Credit Usage (avg)"))
            verify(fixture.calls().indexOf("view cost_dashboard") >= 0)
            // Each breakdown is the platform's group box: its label above the framed box that
            // holds the rows.
            const label = find(projects, "breakdownLabel"), box = find(projects, "breakdownBox")
            verify(label !== null && box !== null, "label and box")
            compare(box.y - (label.y + label.height), Theme.groupBoxLabelGap)
            verify(Qt.colorEqual(box.border.color, Theme.groupBoxEdge) && box.border.width > 0, "the box is framed")
            for (const row of findAll(projects, "breakdownValue", [])) verify(row.mapToItem(box, 0, 0).y >= Theme.groupBoxInset - 0.5)
            // The dividers are the platform's; the borderless refresh symbol takes the body size.
            for (const name of ["costHeaderDivider", "costTotalsDivider"]) {
                const divider = find(modal, name)
                compare(divider.height, Theme.dividerThickness, name)
            }
            verify(Qt.colorEqual(find(modal, "costTotalsDivider").color, Theme.divider))
            compare(find(modal, "costRefresh").size, Theme.bodySize)
        }

        function test_6_refreshRecomputesAndCloseClearsTheWindowsFlag() {
            projectScreen.openCostDashboard()
            let modal = find(screen, "costDashboardModal")
            tryVerify(() => find(modal, "costTotals") !== null)
            fixture.recordCostRun(1)
            mouseClick(find(modal, "costRefresh"))
            // The loading row, then the second computation's figures.
            tryVerify(() => find(find(modal, "creditCard_All Time"), "creditCardValue")?.text === "12.250 credits")
            mouseClick(find(modal, "modalClose"))
            tryVerify(() => find(screen, "costDashboardModal") === null)
            verify(projectScreen.overlays.some(o => o.kind === "costDashboard" && !o.shown))

            // Open again, then leave by the backdrop.
            projectScreen.openCostDashboard()
            modal = find(screen, "costDashboardModal")
            tryVerify(() => find(modal, "costTotals") !== null)
            mouseClick(find(modal, "modalBackdrop"), 20, 20)
            tryVerify(() => find(screen, "costDashboardModal") === null)
        }
    }
}
