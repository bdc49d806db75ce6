#version 440
// A texture clipped to a rounded rectangle of its own size, its edge smoothed over a pixel.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 size;     // in pixels
    float radius;  // of the corners, in pixels
};
layout(binding = 1) uniform sampler2D source;

void main() {
    vec2 p = qt_TexCoord0 * size;
    // Distance outside the rounded rectangle: positive beyond its edge.
    vec2 q = abs(p - size * 0.5) - (size * 0.5 - vec2(radius));
    float outside = length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - radius;
    float coverage = clamp(0.5 - outside, 0.0, 1.0);
    fragColor = texture(source, qt_TexCoord0) * coverage * qt_Opacity;
}
