import QtQuick
import QtTest
import Quarnel

// The glass's flat looks: with glass off each shape falls back to its flat drawing; with glass
// on and no blurred backdrop under it (this window has none, and the offscreen platform's
// software renderer draws no shader effects) the glass layer's flat stand-in, the Theme's
// glassLayer (the thinnest material's own stand-in for a material card), under the tint.
Item {
    width: 400; height: 200

    Component { id: circleOf; GlassCircle { width: 40; height: 40 } }
    Component { id: materialOf; GlassMaterial { width: 100; height: 40 } }
    Component { id: panelOf; GlassPanel { width: 100; height: 40 } }
    Component { id: buttonOf; GlassButton { text: "Update" } }
    Component {
        id: panelWithRowOf
        GlassPanel {
            width: 100; height: 40
            readonly property alias row: row
            GlassMaterial { id: row; anchors.fill: parent; tint: Qt.rgba(1, 1, 1, 0.08) }
        }
    }

    Component { id: fieldOf; InputField { width: 200 } }
    // A dialog's form drawn beside its panel, over it; a modal's content on its panel's glass.
    Component {
        id: formOverPanelOf
        Item {
            width: 300; height: 120
            readonly property alias field: field
            GlassPanel { anchors.fill: parent; tint: Theme.glassTint }
            Column { anchors.centerIn: parent; InputField { id: field; width: 200 } }
        }
    }
    Component {
        id: modalFieldOf
        ModalScaffold {
            readonly property alias field: field
            Item { implicitWidth: 240; implicitHeight: 80; InputField { id: field; width: 200 } }
        }
    }

    // A view tree that switches glass off (the editor's row): every shape inside follows it.
    Component { id: switchedOffOf; Item { width: 300; height: 100; property bool glassSwitch: false } }
    Component { id: surfaceOf; InputField.Surface { width: 200; height: 30 } }

    TestCase {
        name: "Glass"
        when: windowShown

        function named(item, name) {
            if (!item) return null
            if (item.objectName === name) return item
            for (var i = 0; i < item.children.length; ++i) {
                var found = named(item.children[i], name)
                if (found) return found
            }
            return null
        }
        function same(colour, want, what) {
            fuzzyCompare(colour.r, want.r, 0.01, what)
            fuzzyCompare(colour.g, want.g, 0.01, what)
            fuzzyCompare(colour.b, want.b, 0.01, what)
            fuzzyCompare(colour.a, want.a, 0.01, what)
        }

        function test_circle_data() {
            return [
                { tag: "glass, tint", glass: true, tinted: true, flat: Qt.rgba(0, 0, 0, 0), edge: 1 },
                { tag: "glass, no tint", glass: true, tinted: false, flat: Qt.rgba(0, 0, 0, 0), edge: 1 },
                { tag: "flat, tint", glass: false, tinted: true, flat: Qt.rgba(1, 0, 0, 1), edge: 0 },
                { tag: "flat, no tint", glass: false, tinted: false, flat: Qt.rgba(1, 1, 1, 0.06), edge: 0 },
            ]
        }
        function test_circle(data) {
            var circle = createTemporaryObject(circleOf, parent, { glassEnabled: data.glass, hasTint: data.tinted, tint: "red" })
            var fill = named(circle, "circleFill")
            same(fill.color, data.flat, "flat fill")
            compare(fill.border.width, data.edge)
            compare(fill.radius, circle.width / 2)
            var surface = named(circle, "glassSurface")
            compare(surface.visible, data.glass)
            if (data.glass) {
                // The glass layer in the circle, the tint (clear when none) over it.
                verify(surface.capsule)
                same(named(surface, "glassFlat").color, data.tinted ? Qt.rgba(1, 0, 0, 1) : Theme.glassLayer, "layer and tint")
                compare(named(surface, "glassFlat").radius, circle.width / 2)
            }
            // Switching glass off later takes the flat look at once.
            circle.glassEnabled = false
            compare(fill.border.width, 0)
            verify(!surface.visible)
            if (!data.tinted) fuzzyCompare(fill.color.a, 0.06, 0.01)
        }

        // A panel: the glass layer under its tint (the Theme's default), clear without one; with
        // glass off the tint alone, flat, or nothing.
        function test_panel_data() {
            return [
                { tag: "glass, tint", glass: true, tinted: true, layer: true, flat: false },
                { tag: "glass, no tint", glass: true, tinted: false, layer: true, flat: false },
                { tag: "flat, tint", glass: false, tinted: true, layer: false, flat: true },
                { tag: "flat, no tint", glass: false, tinted: false, layer: false, flat: false },
            ]
        }
        function test_panel(data) {
            var panel = createTemporaryObject(panelOf, parent, { glassEnabled: data.glass, hasTint: data.tinted })
            compare(panel.tint, Theme.glassTint)
            var surface = named(panel, "glassSurface")
            compare(surface.visible, data.layer)
            compare(named(panel, "glassFlatTint").visible, data.flat)
            compare(panel.drawsSurface, data.layer || data.flat)
            if (data.layer) {
                // The tint (black at 30 %) over the layer, or the layer alone.
                var layer = Theme.glassLayer
                var a = 0.3 + layer.a * 0.7
                same(named(surface, "glassFlat").color,
                     data.tinted ? Qt.rgba(layer.r * layer.a * 0.7 / a, layer.g * layer.a * 0.7 / a, layer.b * layer.a * 0.7 / a, a) : layer,
                     "layer and tint")
                compare(named(surface, "glassFlat").border.width, 1)
                verify(!surface.blurred)
            }
        }

        // A card on the thinnest material stands on the material's own flat fill where nothing
        // is blurred: nearly opaque, so a log's text never reads over the window's content.
        function test_thinnestMaterialsStandIn() {
            var card = createTemporaryObject(panelOf, parent, { thinnest: true, hasTint: false })
            var surface = named(card, "glassSurface")
            verify(surface.thinnest)
            same(named(surface, "glassFlat").color, Theme.thinnestMaterialFlat, "material")
            same(surface.frost, Theme.thinnestMaterial, "frost")
        }

        function test_materialKeepsItsTint() {
            var tint = Qt.rgba(0.2, 0.4, 0.6, 0.3)
            var on = createTemporaryObject(materialOf, parent, { tint: tint, cornerRadius: 12 })
            var off = createTemporaryObject(materialOf, parent, { tint: tint, glassEnabled: false })
            var layer = Theme.glassLayer
            var a = 0.3 + layer.a * 0.7
            var mix = (t, b) => (t * 0.3 + b * layer.a * 0.7) / a
            same(named(named(on, "glassSurface"), "glassFlat").color, Qt.rgba(mix(0.2, layer.r), mix(0.4, layer.g), mix(0.6, layer.b), a), "glass")
            compare(named(named(on, "glassSurface"), "glassFlat").border.width, 1)
            compare(named(on, "glassSurface").cornerRadius, 12)
            same(named(off, "materialFlat").color, tint, "flat")
            verify(!named(off, "glassSurface").visible)
        }

        // The shared field: its white 6 % tint on a glass layer of radius 10 with glass on, that
        // tint flat with glass off, and over either the 1-point white 22 % outline.
        function test_theFieldsSurfaceIsGlass_data() {
            return [{ tag: "glass on", glassEnabled: true }, { tag: "glass off", glassEnabled: false }]
        }
        function test_theFieldsSurfaceIsGlass(data) {
            var field = createTemporaryObject(fieldOf, parent, { glassEnabled: data.glassEnabled })
            var surface = field.background
            var glass = named(surface, "glassSurface")
            compare(glass.visible, data.glassEnabled)
            compare(glass.cornerRadius, 10)
            same(glass.tint, Qt.rgba(1, 1, 1, 0.06), "the glass's tint")
            compare(named(glass, "glassFlat").border.width, 0, "no edge of the layer's own under the outline")
            var flat = named(surface, "materialFlat")
            compare(flat.visible, !data.glassEnabled)
            same(flat.color, Qt.rgba(1, 1, 1, 0.06), "flat")
            var outline = surface.outline
            compare([outline.radius, outline.border.width], [10, 1])
            same(outline.border.color, Qt.rgba(1, 1, 1, 0.22), "outline")
            compare(outline.color.a, 0)
            var order = []
            for (var i = 0; i < surface.children.length; ++i) order.push(surface.children[i])
            verify(order.indexOf(outline) > order.indexOf(surface.material), "the outline over the surface")
        }

        // A field over a panel's glass, inside the panel or drawn over it beside, adds only its
        // tint: the glass beneath already shows what lies under both.
        function test_aFieldOnAPanelsGlassAddsOnlyItsTint_data() {
            return [{ tag: "a form over its panel", of: formOverPanelOf }, { tag: "a modal's content", of: modalFieldOf }]
        }
        function test_aFieldOnAPanelsGlassAddsOnlyItsTint(data) {
            var holder = createTemporaryObject(data.of, parent)
            var glass = named(holder.field.background, "glassSurface")
            verify(glass.overGlass)
            same(named(glass, "glassFlat").color, Qt.rgba(1, 1, 1, 0.06), "the tint alone")
        }

        // A shape on another glass shape adds only its tint: the glass beneath already shows
        // what lies under both.
        function test_aShapeOnGlassAddsOnlyItsTint() {
            var panel = createTemporaryObject(panelWithRowOf, parent)
            var surface = named(panel.row, "glassSurface")
            verify(surface.overGlass)
            fuzzyCompare(named(surface, "glassFlat").color.a, 0.08, 0.01)
        }

        // Inside an item whose glassSwitch is off no shape draws a glass layer: each falls back to
        // its flat look (the button to the thinnest material), and follows the switch turned on.
        function test_theViewTreesSwitchTurnsGlassOff_data() {
            return [
                { tag: "circle", of: circleOf, flat: "circleFill" },
                { tag: "panel", of: panelOf, flat: "glassFlatTint" },
                { tag: "material", of: materialOf, flat: "materialFlat" },
                { tag: "field", of: fieldOf, flat: "materialFlat" },
                { tag: "field's surface", of: surfaceOf, flat: "materialFlat" },
                { tag: "button", of: buttonOf, flat: "" },
            ]
        }
        function test_theViewTreesSwitchTurnsGlassOff(data) {
            var holder = createTemporaryObject(switchedOffOf, parent)
            var shape = data.of.createObject(holder)
            verify(!shape.glassEnabled)
            var surface = named(shape, "glassSurface")
            if (data.flat === "") {
                verify(surface.thinnest, "the thinnest material, not the glass")
            } else {
                verify(!surface.visible, "no glass layer")
                var flat = named(shape, data.flat)
                verify(flat.visible)
                if (data.tag === "circle") compare(flat.border.width, 0, "the circle drawn flat, without its edge")
            }
            holder.glassSwitch = true
            verify(shape.glassEnabled)
            if (data.flat === "") verify(!surface.thinnest)
            else verify(surface.visible)
        }

        // The glass button: its capsule's glass layer; with glass off the thinnest material.
        function test_glassButtonsLayer() {
            var on = createTemporaryObject(buttonOf, parent)
            var off = createTemporaryObject(buttonOf, parent, { glassEnabled: false })
            verify(named(on, "glassSurface").capsule)
            verify(!named(on, "glassSurface").thinnest)
            verify(named(off, "glassSurface").thinnest)
            // Either way the tint capsule draws no outline.
            for (const button of [on, off]) compare(named(button, "glassButtonCapsule").border.color.a, 0)
        }
    }
}
