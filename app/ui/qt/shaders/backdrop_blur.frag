#version 440
// One pass of the glass's backdrop blur: a Gaussian along `offset` (one tap's offset, in texture
// coordinates), thirteen taps six deviations wide. Run twice, across and down, over the copy of
// the window drawn at a quarter of its size, it is the one blurred backdrop every glass shape
// of the window samples.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 offset;  // half a deviation, in texture coordinates
};
layout(binding = 1) uniform sampler2D source;

void main() {
    // Taps half a deviation apart: exp(-(k / 2)^2 / 2) for k = -6 … 6, normalised.
    const float weights[7] = float[7](0.19968, 0.17621, 0.12111, 0.06483, 0.02702, 0.00877, 0.00222);
    vec4 sum = texture(source, qt_TexCoord0) * weights[0];
    for (int k = 1; k < 7; ++k) {
        sum += texture(source, qt_TexCoord0 + offset * float(k)) * weights[k];
        sum += texture(source, qt_TexCoord0 - offset * float(k)) * weights[k];
    }
    fragColor = sum * qt_Opacity;
}
