#version 440
// A landing action's highlight: the circle inscribed in the action's bounds, lit by a radial
// gradient of the tint around the pointer that only adds light.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 centre;    // the gradient's centre, in unit coordinates of the bounds
    vec2 size;      // the bounds, in pixels
    vec4 tint;
    float strength; // the tint's opacity at the centre
};

void main() {
    vec2 p = qt_TexCoord0 * size;
    float endRadius = max(max(size.x, size.y) * 0.5, 1e-3);
    float t = clamp(length(p - centre * size) / endRadius, 0.0, 1.0);
    float light = strength * (1.0 - t);
    // The inscribed circle, its edge smoothed over a pixel.
    float inside = clamp(min(size.x, size.y) * 0.5 - length(p - size * 0.5) + 0.5, 0.0, 1.0);
    // Colour without coverage: the scene graph blends src + dst * (1 - src.a), so with an alpha
    // of 0 the light is added to what lies beneath and never darkens it (plus-lighter).
    fragColor = vec4(tint.rgb * light * inside * qt_Opacity, 0.0);
}
