import QtQuick
import QtQuick.Controls
import QtTest
import Quarnel

// The plain scroll area against the ScrollView it stands in for (always-on vertical bar, the
// Fusion style): the same pixels at rest and scrolled, the same reach, and a bar whose handle
// drags the content.
Item {
    width: 520; height: 260

    // The gate's way of filling its scroll area: one column, offset, with padding below.
    component Rows: Column {
        property int rows: 4
        x: 24; y: 24
        width: 200
        spacing: 8
        bottomPadding: 24
        Repeater {
            model: parent.rows
            Rectangle { width: 200; height: 40; radius: 8; color: Theme.separator }
        }
    }
    Component {
        id: scrollViewOf
        ScrollView {
            property alias rows: rows.rows
            width: 240; height: 200
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
            Rows { id: rows }
        }
    }
    Component {
        id: scrollAreaOf
        ScrollArea {
            property alias rows: rows.rows
            x: 260; width: 240; height: 200
            Rows { id: rows }
        }
    }

    TestCase {
        name: "ScrollArea"
        when: windowShown

        function pair(rows) {
            const view = createTemporaryObject(scrollViewOf, parent, { rows: rows })
            const area = createTemporaryObject(scrollAreaOf, parent, { rows: rows })
            return { view: view, area: area }
        }

        function flickableOf(view) { return view.contentItem }

        function test_looksAsAScrollView_data() {
            return [
                { tag: "short content, the handle the whole track", rows: 2, scrolled: 0 },
                { tag: "long content at its top", rows: 12, scrolled: 0 },
                { tag: "long content scrolled", rows: 12, scrolled: 120 },
                { tag: "long content at its end", rows: 12, scrolled: -1 },
                { tag: "very long content, the handle at its least", rows: 200, scrolled: 3000 },
            ]
        }
        function test_looksAsAScrollView(data) {
            const both = pair(data.rows)
            const view = flickableOf(both.view)
            compare(both.area.contentHeight, view.contentHeight)
            const end = Math.max(0, view.contentHeight - view.height)
            const scrolled = data.scrolled < 0 ? end : Math.min(end, data.scrolled)
            view.contentY = scrolled
            both.area.contentY = scrolled
            waitForRendering(both.area)
            const viewImage = grabImage(both.view)
            const areaImage = grabImage(both.area)
            for (let y = 0; y < both.area.height; ++y)
                for (let x = 0; x < both.area.width; ++x)
                    if (String(viewImage.pixel(x, y)) !== String(areaImage.pixel(x, y)))
                        fail(`pixel ${x},${y}: ${areaImage.pixel(x, y)} where the ScrollView has ${viewImage.pixel(x, y)}`)
        }

        // Dragged from its handle, the content follows the pointer as far as its end and no
        // further, the area itself not taking the drag for a flick; pressed on the track above
        // the handle, the handle comes up under the pointer.
        function test_theHandleDragsTheContent() {
            const area = pair(12).area
            const end = area.contentHeight - area.height
            verify(end > 0)
            const x = area.width - 5
            mousePress(area, x, 10)
            mouseMove(area, x, 40, -1, Qt.LeftButton)
            // The handle moved 30 of the track's 196, the content as much of its own height.
            fuzzyCompare(area.contentY, 30 / 196 * area.contentHeight, 0.5)
            mouseMove(area, x, 400, -1, Qt.LeftButton)
            compare(area.contentY, end)
            mouseRelease(area, x, 400)
            mouseClick(area, x, 2)
            compare(area.contentY, 0)
        }
    }
}
