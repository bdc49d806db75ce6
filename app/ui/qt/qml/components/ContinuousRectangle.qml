import QtQuick
import QtQuick.Shapes
import "continuous_corners.js" as Corners

// A rounded rectangle with curvature-continuous corners, for the places whose look asks for them
// rather than the circular arcs of a Rectangle. It takes the Rectangle's colour, radius and
// border, the border drawn inside the edge over the fill.
Shape {
    id: shape
    component Pen: QtObject {
        property color color: "transparent"
        property real width: 0
    }
    property color color: "white"
    property real radius: 0
    readonly property Pen border: Pen {}
    readonly property real drawnRadius: Corners.fittedRadius(width, height, radius)
    readonly property real borderWidth: border.width > 0 && border.color.a > 0
                                        ? Math.min(border.width, Math.min(width, height) / 2) : 0

    // The scene graph draws a shape's triangles without smoothing their edges: multisampling the
    // layer smooths them; the software renderer's painter smooths its own.
    antialiasing: true
    layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software && (color.a > 0 || borderWidth > 0)
    layer.samples: 4
    layer.smooth: true

    ShapePath {
        fillColor: shape.color
        strokeColor: "transparent"
        strokeWidth: -1
        PathSvg { path: shape.color.a > 0 ? Corners.svgPath(0, 0, shape.width, shape.height, shape.radius) : "" }
    }
    // The border is the ring between the outline and the same shape inset by its width.
    ShapePath {
        fillColor: shape.border.color
        fillRule: ShapePath.OddEvenFill
        strokeColor: "transparent"
        strokeWidth: -1
        PathSvg {
            readonly property real w: shape.borderWidth
            path: w > 0 ? Corners.svgPath(0, 0, shape.width, shape.height, shape.radius)
                          + Corners.svgPath(w, w, shape.width - 2 * w, shape.height - 2 * w,
                                            Math.max(0, shape.drawnRadius - w))
                        : ""
        }
    }
}
