import QtQuick
import QtTest
import Quarnel

// The project "Shop" with the suite "Smoke" (teal) holding four tests: "Checkout" (1 of 2 runs
// passed, the newest of them failed), "Sign in" (9 of 10), "Search" (7 of 10) and "Wishlist"
// (never run): 22 runs, 17 of them passed.
Item {
    id: root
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

    TestCase {
        name: "SuiteAnalytics"
        when: windowShown

        property var view: null

        function init() {
            editorOverlays.openSuiteAnalytics(fixture.suiteId("Smoke"))
            view = find(screen, "suiteAnalyticsView")
            verify(view)
            waitForRendering(view)
        }
        function cleanup() { editorOverlays.closeSuiteAnalytics() }

        // An item's rectangle in the panel's coordinates.
        function box(item) {
            const p = item.mapToItem(view, 0, 0)
            return {x: p.x, y: p.y, width: item.width, height: item.height, right: p.x + item.width, bottom: p.y + item.height}
        }

        function test_1_thePanelTakesItsIdealSizeWithTheHeaderAcrossItsTop() {
            compare([view.width, view.height], [750, 550])
            const header = box(find(view, "suiteHeader"))
            compare([header.x, header.y, header.width], [16, 16, 750 - 32])
            // The suite's dot and name at the leading edge; reset, refresh and close at the
            // trailing one, in that order, on the header's line.
            const parts = ["suiteColourDot", "suiteTitle", "suiteReset", "suiteRefresh", "suiteAnalyticsClose"].map(n => box(find(view, n)))
            for (let i = 1; i < parts.length; ++i) verify(parts[i].x > parts[i - 1].x, "header part " + i + " out of order")
            compare(parts[1].x - parts[0].right, 10)
            fuzzyCompare(parts[4].right, header.right, 1)
            const middle = header.y + header.height / 2
            for (const part of [parts[0], parts[2], parts[3], parts[4]]) fuzzyCompare(part.y + part.height / 2, middle, 2)
            // The count stands under the name.
            const count = box(find(view, "suiteCount"))
            compare(count.x, parts[1].x)
            compare(count.y, parts[1].bottom + 2)
            compare(find(view, "suiteCount").text, "4 tests")
            // Under the header the platform's divider across the panel.
            const divider = find(view, "suiteAnalyticsDivider")
            verify(Qt.colorEqual(divider.color, Theme.divider), "divider " + divider.color)
            compare([divider.height, divider.width], [Theme.dividerThickness, view.width])
        }

        function test_2_theCardsShareOneRowAndTheSectionsFollowInOrder() {
            const cards = ["Total Runs", "Pass Rate", "Avg Duration", "Last Run"].map(t => find(view, "suiteCard_" + t))
            compare(cards.map(c => find(c, "cardValue").text).slice(0, 3), ["22", "77%", "25s"])
            const boxes = cards.map(box)
            const row = box(find(view, "suiteCards"))
            compare(boxes[0].x, row.x)
            fuzzyCompare(boxes[3].right, row.right, 1)
            for (let i = 1; i < 4; ++i) {
                compare(boxes[i].y, boxes[0].y)
                fuzzyCompare(boxes[i].width, boxes[0].width, 1)
                fuzzyCompare(boxes[i].x - boxes[i - 1].right, 16, 1)
            }
            // Cards, tests, recent activity, credit usage: one column, 24 apart, each as wide as
            // the cards' row.
            const blocks = [row].concat(["suiteTestsSection", "suiteRecentSection", "costSection"].map(n => box(find(view, n))))
            for (let i = 1; i < blocks.length; ++i) {
                compare([blocks[i].x, blocks[i].width], [row.x, row.width])
                fuzzyCompare(blocks[i].y - blocks[i - 1].bottom, 24, 1)
            }
            verify(textsOf(find(view, "suiteTestsSection"), []).indexOf("Tests in Suite") >= 0)
            verify(textsOf(find(view, "suiteRecentSection"), []).indexOf("Recent Activity") >= 0)
        }

        function test_3_testRowsGoLowestPassRateFirstWithBarsColouredByTheirRate() {
            const rows = findAll(view, "suiteTestRow", [])
            compare(rows.map(r => find(r, "suiteTestName").text), ["Wishlist", "Checkout", "Search", "Sign in"])
            compare(rows.map(r => find(r, "suiteTestRate").text), ["0%", "50%", "70%", "90%"])
            compare(rows.map(r => find(r, "suiteTestRuns").text), ["0 runs", "2 runs", "10 runs", "10 runs"])
            // 0.7 is orange and 0.9 green; below 0.7 red.
            compare(rows.map(r => String(find(r, "suiteTestBar").color)), ["#ff453a", "#ff453a", "#ff9f0a", "#30d158"])
            const fractions = [0, 0.5, 0.7, 0.9]
            const section = box(find(view, "suiteTestsSection"))
            for (let i = 0; i < rows.length; ++i) {
                const row = box(rows[i])
                compare([row.x, row.width], [section.x + 16, section.width - 32])
                const name = box(find(rows[i], "suiteTestName"))
                const track = box(find(rows[i], "suiteTestTrack"))
                const rate = box(find(rows[i], "suiteTestRate"))
                const runs = box(find(rows[i], "suiteTestRuns"))
                compare([name.x, name.width], [row.x + 12, 180])
                compare([track.x, track.height], [name.right + 12, 16])
                compare([rate.x, rate.width], [track.right + 12, 45])
                compare([runs.x, runs.width], [rate.right + 12, 55])
                fuzzyCompare(find(rows[i], "suiteTestBar").width, track.width * fractions[i], 0.5)
                if (i > 0) compare(row.y - box(rows[i - 1]).bottom, 8)
            }
        }

        function test_4_recentActivityShowsTheFifteenNewestWithTheirStatusDots() {
            const runs = findAll(view, "suiteRecentRun", [])
            compare(runs.length, 15)
            // Newest first: Checkout failed, then passed; a day before, the latest failures of
            // "Sign in" and "Search"; a day before that, a pass of "Sign in".
            compare(runs.slice(0, 5).map(r => String(find(r, "suiteRecentDot").color)),
                    ["#ff453a", "#30d158", "#ff453a", "#ff453a", "#30d158"])
            compare(textsOf(runs[0], [])[0], "Checkout")
            compare(find(runs[0], "suiteRecentDuration").text, "8s")
            compare(find(runs[1], "suiteRecentDuration").text, "42s")
            // Padded 4 above and below, 6 apart.
            for (let i = 1; i < runs.length; ++i) compare(box(runs[i]).y - box(runs[i - 1]).bottom, 14)
            compare(box(runs[0]).x - box(find(view, "suiteRecentSection")).x, 16 + 10)
        }

        // Pass rates and durations are body text whose figures keep one width, in the window's face.
        function test_5_ratesAndDurationsKeepTheirFiguresWidths() {
            const rows = findAll(view, "suiteTestRow", [])
            const runs = findAll(view, "suiteRecentRun", [])
            verify(rows.length > 0 && runs.length > 0)
            for (const [what, item] of [["a pass rate", find(rows[0], "suiteTestRate")], ["a duration", find(runs[0], "suiteRecentDuration")]]) {
                verify(item !== null, what)
                verify(item.digitWidth > 0, what + " keeps its digits' widths")
                verify(item.font.family !== "monospace", what)
                compare(item.font.pixelSize, Theme.bodySize)
            }
        }
    }
}
