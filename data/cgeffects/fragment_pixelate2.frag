// A slice of the scene image through a pixelation whose block size follows alpha3 (the
// slice's loudness), the picture rippled by the flow of the fluid texture.

in vec4 shadedColour;
in vec4 texCoord0;

uniform sampler2D decal;    // scene image: the picture fills its lower-left 800 x 600
uniform sampler2D decal2;   // fluid speed, grey, covering the whole picture
uniform float alpha3;
uniform float pictureGrowth;   // 1 at 800 x 600: the picture's part of the texture grows with it

const vec2 pictureExtent = vec2(0.78125, 0.5859375);   // at 800 x 600
const float fluidTexel = 1.0 / 64.0;

// The fluid's slope where the picture point lies: the ripple pushes the image along it.
vec2 fluidRipple(vec2 uv) {
    vec2 f = uv / (pictureExtent * pictureGrowth);
    float right = texture(decal2, f + vec2(fluidTexel, 0.0)).r;
    float left = texture(decal2, f - vec2(fluidTexel, 0.0)).r;
    float up = texture(decal2, f + vec2(0.0, fluidTexel)).r;
    float down = texture(decal2, f - vec2(0.0, fluidTexel)).r;
    return vec2(right - left, up - down) * 0.012;
}

void main() {
    vec2 uv = texCoord0.xy + fluidRipple(texCoord0.xy);
    float strength = clamp(alpha3, 0.0, 1.0);
    float texel = pictureGrowth / 1024.0;
    float block = texel * mix(1.0, 28.0, strength * strength);
    vec2 sampled = block > 1.5 * texel ? (floor(uv / block) + 0.5) * block : uv;
    fragColour = texture(decal, sampled) * shadedColour;
}
