.pragma library
// The outline of a rounded rectangle whose corners are curvature-continuous: each corner leaves
// its straight edges 1.52866 r from the corner and turns through three cubic Béziers, so the
// bend grows from nothing instead of starting at a circle's full curvature. Every drawn form of
// a continuous corner (the filled shape, its stroke, the clip shader) follows these numbers.

// How far from a corner its curve starts, in radii.
var reach = 1.52866483

// The radius drawn for a w x h rectangle: a radius too large for it shrinks until the curves of
// two neighbouring corners meet mid-edge, which turns a capsule's radius into a squircle end.
function fittedRadius(w, h, r) {
    var limit = Math.max(0, Math.min(w, h) / 2 / reach)
    return Math.max(0, Math.min(r, limit))
}

// The corner's points, as offsets from the corner along and across its first edge, in radii:
// the line ends at (reach, 0); then three cubics (two controls and an end each) to (0, reach).
var cubics = [
    [1.08849323, 0, 0.86840689, 0, 0.63149399, 0.07491100],
    [0.37282392, 0.16905000, 0.16905000, 0.37282392, 0.07491100, 0.63149399],
    [0, 0.86840689, 0, 1.08849323, 0, reach]
]

function fmt(v) { return (Math.round(v * 1000) / 1000).toString() }

// An SVG path of the outline of the rectangle (x, y, w, h) with corners of radius r, clockwise
// from the top edge. An empty rectangle gives an empty path.
function svgPath(x, y, w, h, r) {
    if (!(w > 0) || !(h > 0))
        return ""
    var rr = fittedRadius(w, h, r)
    if (rr <= 0)
        return "M" + fmt(x) + " " + fmt(y) + "H" + fmt(x + w) + "V" + fmt(y + h) + "H" + fmt(x) + "Z"
    // Corners clockwise: their point, then the direction along the edge that arrives at them
    // and the direction of the edge that leaves them.
    var corners = [
        [x + w, y, 1, 0, 0, 1],
        [x + w, y + h, 0, 1, -1, 0],
        [x, y + h, -1, 0, 0, -1],
        [x, y, 0, -1, 1, 0]
    ]
    // A point at a along the arriving edge's reverse and c along the leaving edge from the corner.
    function at(k, a, c) {
        var q = corners[k]
        return fmt(q[0] - q[2] * a * rr + q[4] * c * rr) + " " + fmt(q[1] - q[3] * a * rr + q[5] * c * rr)
    }
    var d = "M" + fmt(x + reach * rr) + " " + fmt(y)
    for (var k = 0; k < 4; ++k) {
        d += "L" + at(k, reach, 0)
        for (var i = 0; i < 3; ++i) {
            var b = cubics[i]
            d += "C" + at(k, b[0], b[1]) + " " + at(k, b[2], b[3]) + " " + at(k, b[4], b[5])
        }
    }
    return d + "Z"
}
