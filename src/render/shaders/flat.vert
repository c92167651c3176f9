// Text, billboards, lines, splash pictures and movie frames: one matrix and a colour.

in vec3 aPosition;
in vec2 aTexCoord0;
in vec4 aColor;

uniform mat4 uMatrix;
uniform int uBillboard;
// Billboards: xy times the scale in xy, plus the offset in zw.
uniform vec4 uBillboardScaleOffset;

out vec2 vTexCoord0;
out vec4 vColor;

void main() {
    vec3 position = aPosition;
    if (uBillboard != 0) position.xy = position.xy * uBillboardScaleOffset.xy + uBillboardScaleOffset.zw;
    vTexCoord0 = aTexCoord0;
    vColor = aColor;
    gl_Position = uMatrix * vec4(position, 1.0);
    KESTRUNE_FINISH_POSITION;
}
