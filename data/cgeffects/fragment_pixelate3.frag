#version 120
// The closing pixelation: the rippled scene image fades into coarse blocks as alpha3 rises
// to its full weight of 0.08.

uniform sampler2D decal;    // scene image: the picture fills its lower-left 800 x 600
uniform sampler2D decal2;   // fluid speed, grey, covering the whole picture
uniform float alpha3;
uniform float pictureGrowth = 1.0;   // 1 at 800 x 600: the picture's part of the texture grows with it

const vec2 pictureExtent = vec2(0.78125, 0.5859375);   // at 800 x 600
const float fullWeight = 0.08;
const float fluidTexel = 1.0 / 64.0;

vec2 fluidRipple(vec2 uv) {
    vec2 f = uv / (pictureExtent * pictureGrowth);
    float right = texture2D(decal2, f + vec2(fluidTexel, 0.0)).r;
    float left = texture2D(decal2, f - vec2(fluidTexel, 0.0)).r;
    float up = texture2D(decal2, f + vec2(0.0, fluidTexel)).r;
    float down = texture2D(decal2, f - vec2(0.0, fluidTexel)).r;
    return vec2(right - left, up - down) * 0.012;
}

void main() {
    float weight = clamp(alpha3 / fullWeight, 0.0, 1.0);
    vec2 uv = gl_TexCoord[0].xy + fluidRipple(gl_TexCoord[0].xy);
    vec4 fine = texture2D(decal, uv);
    float coarseBlock = 40.0 * pictureGrowth / 1024.0;
    vec4 coarse = texture2D(decal, (floor(uv / coarseBlock) + 0.5) * coarseBlock);
    gl_FragColor = mix(fine, coarse, weight) * gl_Color;
}
