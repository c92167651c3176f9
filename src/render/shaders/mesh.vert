// Meshes, rigid or skinned (SKINNED). Matrices are the engine's row-vector matrices, which OpenGL reads as
// their transposes, so `M * v` applies them.

in vec3 aPosition;
in vec2 aTexCoord0;
in vec3 aNormal;
in vec3 aWeights;
in vec4 aBoneBytes;
in vec2 aTexCoord1;
in float aAlpha;
in vec3 aTangent;
in vec3 aSmoothNormal;

layout(std140) uniform Bones {
    mat4 uBones[64];
};

uniform mat4 uWorld;
uniform mat4 uView;
uniform mat4 uProjection;
uniform mat4 uTextureMatrix;
uniform int uMode;
// The outline's push along the smooth normal, in object units.
uniform float uOutlinePush;

out vec2 vTexCoord0;
out vec2 vTexCoord1;
out vec3 vWorldPosition;
out vec3 vNormal;
out vec3 vTangent;
out float vAlpha;

const int kModeOutline = 2;

void main() {
    vec4 position = vec4(aPosition, 1.0);
    vec3 normal = aNormal;
    vec3 tangent = aTangent;
    vec3 smoothNormal = aSmoothNormal;
#ifdef SKINNED
    // Blend-index bytes name a bone times four; the three weights are taken as stored.
    mat4 skin = aWeights.x * uBones[int(aBoneBytes.x) / 4] + aWeights.y * uBones[int(aBoneBytes.y) / 4] +
                aWeights.z * uBones[int(aBoneBytes.z) / 4];
    position = skin * position;
    normal = mat3(skin) * normal;
    tangent = mat3(skin) * tangent;
    smoothNormal = mat3(skin) * smoothNormal;
#endif
    if (uMode == kModeOutline && dot(smoothNormal, smoothNormal) > 0.0) {
        position.xyz += normalize(smoothNormal) * uOutlinePush;
    }
    vec4 world = uWorld * position;
    vWorldPosition = world.xyz;
    vNormal = mat3(uWorld) * normal;
    vTangent = mat3(uWorld) * tangent;
    vTexCoord0 = (uTextureMatrix * vec4(aTexCoord0, 0.0, 1.0)).xy;
    vTexCoord1 = aTexCoord1;
    vAlpha = aAlpha;
    gl_Position = uProjection * (uView * world);
    KESTRUNE_FINISH_POSITION;
}
