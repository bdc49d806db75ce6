import QtQuick
import QtQuick.Shapes
import "continuous_corners.js" as Corners

// A rounded rectangle with curvature-continuous corners, for the places whose look asks for them
// rather than the circular arcs of a Rectangle. It takes the Rectangle's colour, radius and
// border, the border drawn inside the edge over the fill. Its children lie over the shape, out
// of the layer that smooths it.
Item {
    id: rect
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

    Shape {
        anchors.fill: parent
        visible: rect.color.a > 0 || rect.borderWidth > 0
        // The scene graph draws a shape's triangles without smoothing their edges: multisampling
        // the layer smooths them; the software renderer's painter smooths its own.
        antialiasing: true
        layer.enabled: visible && GraphicsInfo.api !== GraphicsInfo.Software
        layer.samples: 4
        layer.smooth: true

        ShapePath {
            fillColor: rect.color
            strokeColor: "transparent"
            strokeWidth: -1
            PathSvg { path: rect.color.a > 0 ? Corners.svgPath(0, 0, rect.width, rect.height, rect.radius) : "" }
        }
        // The border is the ring between the outline and the same shape inset by its width.
        ShapePath {
            fillColor: rect.border.color
            fillRule: ShapePath.OddEvenFill
            strokeColor: "transparent"
            strokeWidth: -1
            PathSvg {
                readonly property real w: rect.borderWidth
                path: w > 0 ? Corners.svgPath(0, 0, rect.width, rect.height, rect.radius)
                              + Corners.svgPath(w, w, rect.width - 2 * w, rect.height - 2 * w,
                                                Math.max(0, rect.drawnRadius - w))
                            : ""
            }
        }
    }
}
