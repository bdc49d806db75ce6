#version 440
// The logo's glow: two gradient layers of the glow colour around the pointer, each scaled
// about the pointer by its squash, masked to the logo's opaque pixels, added to what lies
// beneath.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 anchor;       // the pointer, in unit coordinates: both layers scale about it
    vec2 innerCentre;  // the elliptical layer's centre, in its own unit coordinates
    vec2 outerCentre;  // the radial layer's centre
    vec2 squash;       // the elliptical layer's scale; the radial layer's is 1.1 times it
    vec2 size;         // the overlay, in pixels
    vec4 glowColor;
    float intensity;   // every stop's opacity is multiplied by it
    float shown;       // 0 while the pointer is away: every stop clear
};
layout(binding = 1) uniform sampler2D mask;

// The point of a layer, scaled by `scale` about the anchor, that lands on `u`; none (-1) when
// it lies outside the layer's frame, which the layer does not fill beyond.
vec2 unscaled(vec2 u, vec2 scale) {
    vec2 q = anchor + (u - anchor) / max(scale, vec2(1e-3));
    return (any(lessThan(q, vec2(0.0))) || any(greaterThan(q, vec2(1.0)))) ? vec2(-1.0) : q;
}

// A gradient's opacity at t (0 the centre, 1 the end radius) between stops (location, opacity).
float inner(float t) {
    if (t <= 0.25) return mix(0.45, 0.2, t / 0.25);
    if (t <= 0.55) return mix(0.2, 0.06, (t - 0.25) / 0.3);
    return t >= 1.0 ? 0.0 : mix(0.06, 0.0, (t - 0.55) / 0.45);
}
float outer(float t) {
    if (t <= 0.35) return mix(0.15, 0.06, t / 0.35);
    return t >= 1.0 ? 0.0 : mix(0.06, 0.0, (t - 0.35) / 0.65);
}

void main() {
    vec2 u = qt_TexCoord0;
    float a1 = 0.0, a2 = 0.0;
    vec2 q1 = unscaled(u, squash);
    // Elliptical: its end is the ellipse of half the frame's width and height.
    if (q1.x >= 0.0) a1 = inner(length((q1 - innerCentre) / 0.5)) * intensity;
    vec2 q2 = unscaled(u, squash * 1.1);
    // Radial: its end is 0.6 of the overlay's larger side, in pixels.
    if (q2.x >= 0.0) a2 = outer(length((q2 - outerCentre) * size) / (0.6 * max(max(size.x, size.y), 1e-3))) * intensity;
    // The radial layer lies over the elliptical one, both of the same colour.
    float light = (a2 + a1 * (1.0 - a2)) * shown;
    float coverage = texture(mask, u).a;
    // Colour without coverage: added to what lies beneath (plus-lighter), see hover_highlight.frag.
    fragColor = vec4(glowColor.rgb * light * coverage * qt_Opacity, 0.0);
}
