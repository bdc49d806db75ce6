#version 440
// A glass shape: the window's blurred backdrop where the shape lies over it (`area`), drawn
// over what lies beneath the backdrop's own content (`under`), under the veil between the two
// (a modal's dimmed backdrop), the glass's or the material's own frost and the shape's tint,
// clipped to the shape: a rounded rectangle with curvature-continuous corners (the outline of
// ContinuousRectangle) or a capsule (a circle when the shape is square), its edge smoothed over
// a pixel. Colours are straight (not
// premultiplied) RGBA.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 size;      // the shape, in pixels
    float radius;   // of its corners, in pixels
    float capsule;  // 1 for the capsule of the shape's height (its circle when square)
    vec4 area;      // where the shape lies on the backdrop: x, y, width, height in texture coordinates
    vec4 under;
    vec4 veil;
    vec4 frost;
    vec4 tint;
};
layout(binding = 1) uniform sampler2D backdrop;

// How far from a corner its curve starts, in radii, and the curve from the top edge to the side
// as points in radii from the corner: its three cubics cut in eight lines each.
const float reach = 1.52866483;
const int count = 25;
const vec2 curve[count] = vec2[count](
    vec2(1.52866, 0.00000), vec2(1.37345, 0.00015), vec2(1.23610, 0.00117), vec2(1.11383, 0.00395),
    vec2(1.00386, 0.00936), vec2(0.90342, 0.01829), vec2(0.80973, 0.03160), vec2(0.72001, 0.05018),
    vec2(0.63149, 0.07491), vec2(0.53717, 0.11525), vec2(0.44864, 0.16522), vec2(0.36654, 0.22418),
    vec2(0.29150, 0.29150), vec2(0.22418, 0.36654), vec2(0.16522, 0.44864), vec2(0.11525, 0.53717),
    vec2(0.07491, 0.63149), vec2(0.05018, 0.72001), vec2(0.03160, 0.80973), vec2(0.01829, 0.90342),
    vec2(0.00936, 1.00386), vec2(0.00395, 1.11383), vec2(0.00117, 1.23610), vec2(0.00015, 1.37345),
    vec2(0.00000, 1.52866));

// Distance outside the outline, in pixels: positive beyond its edge.
float outside(vec2 p) {
    // Every corner is the top-left one folded over: d is the distance to the nearest two edges.
    vec2 d = min(p, size - p);
    // The clipped pictures' radii leave their curves room; a larger one is drawn as the largest
    // that fits, where ContinuousRectangle turns it towards a circle.
    float r = min(radius, min(size.x, size.y) * 0.5 / reach);
    if (r <= 0.0 || d.x >= reach * r || d.y >= reach * r)
        return -min(d.x, d.y);
    vec2 q = d / r;
    float nearest = 1e9;
    float side = 1.0;
    for (int i = 0; i + 1 < count; ++i) {
        vec2 a = curve[i];
        vec2 ab = curve[i + 1] - a;
        vec2 aq = q - a;
        float t = clamp(dot(aq, ab) / dot(ab, ab), 0.0, 1.0);
        float distance = length(aq - ab * t);
        if (distance < nearest) {
            nearest = distance;
            // The corner itself lies on the outer side of every piece of the curve.
            side = (ab.x * aq.y - ab.y * aq.x) > 0.0 ? 1.0 : -1.0;
        }
    }
    return nearest * r * side;
}

vec3 over(vec3 below, vec4 layer) {
    return mix(below, layer.rgb, layer.a);
}

void main() {
    vec2 p = qt_TexCoord0 * size;
    float r = min(size.x, size.y) * 0.5;
    float distance = capsule > 0.5 ? length(p - clamp(p, vec2(r), size - vec2(r))) - r : outside(p);
    float coverage = clamp(0.5 - distance, 0.0, 1.0);
    // The blurred copy is premultiplied; what it leaves uncovered is what lies beneath it.
    vec4 blurred = texture(backdrop, area.xy + qt_TexCoord0 * area.zw);
    vec3 colour = blurred.rgb + under.rgb * (1.0 - blurred.a);
    colour = over(over(over(colour, veil), frost), tint);
    fragColor = vec4(colour, 1.0) * coverage * qt_Opacity;
}
