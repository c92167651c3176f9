// The lighting of meshes. A feature word says which maps are bound; a mode picks lit, toon, outline, glow
// or depth-only drawing.

in vec2 vTexCoord0;
in vec2 vTexCoord1;
in vec3 vWorldPosition;
in vec3 vNormal;
in vec3 vTangent;
in float vAlpha;

out vec4 fragColor;

uniform sampler2D uTexture0;  // diffuse
uniform sampler2D uTexture1;  // light map
uniform sampler2D uTexture2;  // bump
uniform sampler2D uTexture3;  // environment
uniform sampler2D uTexture4;  // specular colour
uniform sampler2D uTexture5;  // ambient
uniform sampler2D uTexture6;  // toon ramp

uniform int uFeatures;
uniform int uMode;
uniform int uAlphaTest;
uniform mat4 uView;
uniform vec3 uEyePosition;

uniform vec4 uSpecularColor;
uniform float uEccentricity;
uniform vec4 uAmbientColor;
uniform float uReflectivity;
uniform float uBumpHeight;
uniform float uGlowIntensity;

uniform vec3 uSceneAmbient;
uniform int uPointCount;
uniform vec3 uPointPosition[3];
uniform vec3 uPointColor[3];
uniform float uPointReach[3];
uniform float uPointOnLightMap[3];
uniform int uHasDirectional;
uniform vec3 uDirectionalDirection;
uniform vec3 uDirectionalColor;

uniform vec4 uToonMaterialColor;
uniform vec4 uToonOutlineColor;
uniform vec2 uToonOffset;

const int kBump = 0x2;
const int kSpecularMap = 0x4;
const int kLightMap = 0x8;
const int kEnvironment = 0x10;
const int kAmbientMap = 0x20;
const int kDiffuse = 0x40;
const int kBumpAsNormalMap = 0x80;
const int kSelfIlluminated = 0x100;
const int kBaseTextureOnly = 0x200;
const int kLightmapsOnly = 0x400;

const int kModeLit = 0;
const int kModeToon = 1;
const int kModeOutline = 2;
const int kModeGlow = 3;
const int kModeDepthOnly = 4;

bool Has(int feature) {
    return (uFeatures & feature) != 0;
}

// The alpha tests compare bytes: "above 127" passes 128, "below 128" passes 127.
void AlphaTest(float alpha) {
    float value = floor(clamp(alpha, 0.0, 1.0) * 255.0 + 0.5);
    if (uAlphaTest == 1 && value <= 127.0) discard;
    if (uAlphaTest == 2 && value >= 128.0) discard;
}

vec3 SurfaceNormal() {
    vec3 normal = normalize(vNormal);
    if (!Has(kBump) || dot(vTangent, vTangent) == 0.0) return normal;
    vec4 texel = texture(uTexture2, vTexCoord0);
    vec3 bump = Has(kBumpAsNormalMap) ? texel.rgb : vec3(texel.a, texel.g, texel.b);
    bump = bump * 2.0 - 1.0;
    bump.xy *= uBumpHeight;
    vec3 tangent = normalize(vTangent - normal * dot(normal, vTangent));
    vec3 binormal = cross(normal, tangent);
    return normalize(tangent * bump.x + binormal * bump.y + normal * bump.z);
}

void main() {
    vec4 texel = Has(kDiffuse) ? texture(uTexture0, vTexCoord0) : vec4(1.0);
    if (Has(kLightmapsOnly)) texel.rgb = vec3(1.0);
    float alpha = texel.a * vAlpha;

    if (uMode == kModeOutline) {
        AlphaTest(uToonOutlineColor.a);
        fragColor = vec4(uToonOutlineColor.rgb, uToonOutlineColor.a);
        return;
    }
    if (uMode == kModeGlow) {
        if (texel.a < 0.5) discard;
        // The glow is drawn without blending, so it fades with the object's own alpha here.
        fragColor = vec4(texel.rgb * uGlowIntensity * vAlpha, alpha);
        return;
    }
    AlphaTest(alpha);
    // Only the depth counts, and what the alpha test lets through.
    if (uMode == kModeDepthOnly) {
        fragColor = vec4(0.0, 0.0, 0.0, alpha);
        return;
    }

    vec3 normal = SurfaceNormal();
    vec3 toEye = normalize(uEyePosition - vWorldPosition);
    bool lightMapped = Has(kLightMap);
    vec3 light = vec3(0.0);
    vec3 specular = vec3(0.0);
    float exponent = 1.0 / pow(clamp(uEccentricity, 0.01, 1.0), 2.0) + 1.0;
    if (lightMapped) {
        light = 2.0 * texture(uTexture1, vTexCoord1).rgb;
    } else {
        vec3 ambient = uAmbientColor.rgb;
        if (Has(kAmbientMap)) ambient *= texture(uTexture5, vTexCoord0).rgb;
        light = uSceneAmbient + ambient;
    }
    for (int i = 0; i < uPointCount; ++i) {
        if (lightMapped && uPointOnLightMap[i] == 0.0) continue;
        vec3 toLight = uPointPosition[i] - vWorldPosition;
        float distance = length(toLight);
        vec3 direction = distance > 0.0 ? toLight / distance : vec3(0.0);
        float falloff = uPointReach[i] > 0.0 ? max(1.0 - distance / uPointReach[i], 0.0) : 0.0;
        light += uPointColor[i] * max(dot(normal, direction), 0.0) * falloff;
        specular += uPointColor[i] * falloff * pow(max(dot(normal, normalize(direction + toEye)), 0.0), exponent);
    }
    if (uHasDirectional != 0 && !lightMapped) {
        vec3 direction = -normalize(uDirectionalDirection);
        light += uDirectionalColor * max(dot(normal, direction), 0.0);
        specular += uDirectionalColor * pow(max(dot(normal, normalize(direction + toEye)), 0.0), exponent);
    }
    if (Has(kSelfIlluminated) || Has(kBaseTextureOnly)) light = vec3(1.0);

    if (uMode == kModeToon) {
        vec3 base = Has(kDiffuse) ? texel.rgb : uToonMaterialColor.rgb;
        float brightness = clamp(dot(light, vec3(0.299, 0.587, 0.114)), 0.0, 1.0) + uToonOffset.x;
        vec3 ramp = texture(uTexture6, vec2(clamp(brightness, 0.0, 1.0), 0.5)).rgb;
        fragColor = vec4(base * ramp, alpha);
        return;
    }

    vec3 color = texel.rgb * min(light, vec3(2.0));
    if (!Has(kBaseTextureOnly) && !Has(kSelfIlluminated)) {
        vec3 highlight = uSpecularColor.rgb;
        if (Has(kSpecularMap)) highlight *= texture(uTexture4, vTexCoord0).rgb;
        color += specular * highlight;
    }
    if (Has(kEnvironment)) {
        vec3 reflected = mat3(uView) * reflect(-toEye, normal);
        float m = 2.0 * sqrt(reflected.x * reflected.x + reflected.y * reflected.y +
                             (reflected.z + 1.0) * (reflected.z + 1.0));
        vec2 sphere = m > 0.0 ? vec2(reflected.x / m + 0.5, 0.5 - reflected.y / m) : vec2(0.5);
        color += texture(uTexture3, sphere).rgb * uReflectivity;
    }
    fragColor = vec4(color, alpha);
}
