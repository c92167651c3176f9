// The unit quad over the whole target.

in vec3 aPosition;
in vec2 aTexCoord0;

out vec2 vTexCoord0;

void main() {
    vTexCoord0 = aTexCoord0;
    gl_Position = vec4(aPosition.xy * 2.0 - 1.0, 0.0, 1.0);
    KESTRUNE_FINISH_POSITION;
}
