// An unbound stage 0 counts as white.

in vec2 vTexCoord0;
in vec4 vColor;

out vec4 fragColor;

uniform sampler2D uTexture0;
uniform int uTextured;
uniform vec4 uColor;
uniform int uBillboard;
uniform int uAlphaTest;

void main() {
    vec4 color = uColor * vColor;
    // A billboard's colour is opaque; its texture's alpha still counts, as the cursor's does.
    if (uBillboard != 0) color.a = 1.0;
    if (uTextured != 0) color *= texture(uTexture0, vTexCoord0);
    float value = floor(clamp(color.a, 0.0, 1.0) * 255.0 + 0.5);
    if (uAlphaTest == 1 && value <= 127.0) discard;
    if (uAlphaTest == 2 && value >= 128.0) discard;
    fragColor = color;
}
