import QtQuick
import QtTest
import Quarnel

// The circle's fill follows the glass switch and whether a tint is given; the material paints
// its tint at the strength given either way, glass only adding the edge.
Item {
    width: 400; height: 200

    Component { id: circleOf; GlassCircle { width: 40; height: 40 } }
    Component { id: materialOf; GlassMaterial { width: 100; height: 40 } }
    Component { id: panelOf; GlassPanel { width: 100; height: 40 } }

    TestCase {
        name: "Glass"
        when: windowShown

        function fillOf(item) {
            for (var i = 0; i < item.children.length; ++i)
                if (item.children[i].objectName === "circleFill") return item.children[i]
            return null
        }

        function test_circleFill_data() {
            return [
                { tag: "glass, tint", glass: true, tinted: true, fill: Qt.rgba(1, 0, 0, 1), edge: 1 },
                { tag: "glass, no tint", glass: true, tinted: false, fill: Qt.rgba(0, 0, 0, 0), edge: 1 },
                { tag: "flat, tint", glass: false, tinted: true, fill: Qt.rgba(1, 0, 0, 1), edge: 0 },
                { tag: "flat, no tint", glass: false, tinted: false, fill: Qt.rgba(1, 1, 1, 0.06), edge: 0 },
            ]
        }
        function test_circleFill(data) {
            var circle = createTemporaryObject(circleOf, parent, { glassEnabled: data.glass, hasTint: data.tinted, tint: "red" })
            var fill = fillOf(circle)
            verify(fill !== null)
            fuzzyCompare(fill.color.r, data.fill.r, 0.01)
            fuzzyCompare(fill.color.g, data.fill.g, 0.01)
            fuzzyCompare(fill.color.a, data.fill.a, 0.01)
            compare(fill.border.width, data.edge)
            compare(fill.radius, circle.width / 2)
            // Switching glass off later takes the flat look at once.
            circle.glassEnabled = false
            compare(fill.border.width, 0)
            if (!data.tinted) fuzzyCompare(fill.color.a, 0.06, 0.01)
        }

        function surfaceOf(item) {
            for (var i = 0; i < item.children.length; ++i)
                if (item.children[i].objectName === "glassSurface") return item.children[i]
            return null
        }

        // The panel's glass layer and default tint are the Theme's; with glass off only the
        // tint is drawn, flat.
        function test_panelLayerIsTheThemes() {
            var on = createTemporaryObject(panelOf, parent)
            var off = createTemporaryObject(panelOf, parent, { glassEnabled: false })
            compare(on.tint, Theme.glassTint)
            compare(surfaceOf(on).color, Theme.glassLayer)
            compare(surfaceOf(off).color, Qt.rgba(0, 0, 0, 0))
        }

        function test_materialKeepsItsTint() {
            var tint = Qt.rgba(0.2, 0.4, 0.6, 0.3)
            var on = createTemporaryObject(materialOf, parent, { tint: tint, cornerRadius: 12 })
            var off = createTemporaryObject(materialOf, parent, { tint: tint, glassEnabled: false })
            fuzzyCompare(on.color.a, 0.3, 0.01)
            fuzzyCompare(off.color.a, 0.3, 0.01)
            compare(on.radius, 12)
            compare(on.border.width, 1)
            compare(off.border.width, 0)
        }
    }
}
