// After effects on the unit quad: copy, blur, glow, depth of field and the dimming of a selection.

in vec2 vTexCoord0;

out vec4 fragColor;

uniform sampler2D uTexture0;
uniform sampler2D uTexture1;
uniform sampler2D uTexture2;
uniform sampler2D uTexture3;  // depth, for the depth of field

uniform int uMode;
// Blur: one texel along the pass's direction.
uniform vec2 uStep;
// Depth of field: the clip planes, then the near and far distances and their ramps.
uniform vec2 uClipPlanes;
uniform vec4 uFocus;
uniform float uDimAmount;

const int kCopy = 0;
const int kBlur = 1;
const int kGlow = 2;
const int kDepthOfField = 3;
const int kDimSelection = 4;

const float kWeights[5] = float[](0.2270270, 0.1945946, 0.1216216, 0.0540540, 0.0162162);

float ViewDepth(float stored) {
    float near = uClipPlanes.x, far = uClipPlanes.y;
    return near * far / (far - stored * (far - near));
}

void main() {
    if (uMode == kBlur) {
        vec4 sum = texture(uTexture0, vTexCoord0) * kWeights[0];
        for (int i = 1; i < 5; ++i) {
            sum += texture(uTexture0, vTexCoord0 + uStep * float(i)) * kWeights[i];
            sum += texture(uTexture0, vTexCoord0 - uStep * float(i)) * kWeights[i];
        }
        fragColor = sum;
    } else if (uMode == kGlow) {
        fragColor = vec4(texture(uTexture0, vTexCoord0).rgb + texture(uTexture1, vTexCoord0).rgb, 1.0);
    } else if (uMode == kDepthOfField) {
        float d = ViewDepth(texture(uTexture3, vTexCoord0).r);
        float nearBlur = uFocus.y > 0.0 ? (uFocus.x - d) / uFocus.y : 0.0;
        float farBlur = uFocus.w > 0.0 ? (d - uFocus.z) / uFocus.w : 0.0;
        float b = clamp(max(nearBlur, farBlur), 0.0, 1.0);
        vec4 sharp = texture(uTexture0, vTexCoord0);
        vec4 soft = texture(uTexture1, vTexCoord0);
        vec4 softer = texture(uTexture2, vTexCoord0);
        fragColor = b < 0.5 ? mix(sharp, soft, b * 2.0) : mix(soft, softer, b * 2.0 - 1.0);
        fragColor.a = 1.0;
    } else if (uMode == kDimSelection) {
        vec4 scene = texture(uTexture0, vTexCoord0);
        float mask = texture(uTexture1, vTexCoord0).r;
        fragColor = vec4(scene.rgb * (1.0 - uDimAmount * (1.0 - mask)), 1.0);
    } else {
        fragColor = texture(uTexture0, vTexCoord0);
    }
}
