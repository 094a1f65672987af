// The closing pixelation: as alpha3 rises to its full weight of 0.08 the rippled scene image
// turns into glowing tiles of 40 texels, each coloured by the live fluid under it (so the
// colours drift and swirl with the flow) and brightened, so that the finale carries the
// music at its fullest.

in vec4 shadedColour;
in vec4 texCoord0;

uniform sampler2D decal;    // scene image: the picture fills its lower-left 800 x 600
uniform sampler2D decal2;   // fluid speed, grey, covering the whole picture
uniform float alpha3;
uniform float pictureGrowth;   // 1 at 800 x 600: the picture's part of the texture grows with it

const vec2 pictureExtent = vec2(0.78125, 0.5859375);   // at 800 x 600
const float fullWeight = 0.08;
const float fluidTexel = 1.0 / 64.0;
const float fullGain = 1.9;   // the tiles at full weight, against the plain picture

vec2 fluidRipple(vec2 uv) {
    vec2 f = uv / (pictureExtent * pictureGrowth);
    float right = texture(decal2, f + vec2(fluidTexel, 0.0)).r;
    float left = texture(decal2, f - vec2(fluidTexel, 0.0)).r;
    float up = texture(decal2, f + vec2(0.0, fluidTexel)).r;
    float down = texture(decal2, f - vec2(0.0, fluidTexel)).r;
    return vec2(right - left, up - down) * 0.012;
}

// A smooth cycle of colours: teal, violet, amber.
vec3 palette(float x) {
    return 0.55 + 0.45 * cos(6.2831853 * (x + vec3(0.0, 0.33, 0.62)));
}

void main() {
    float weight = clamp(alpha3 / fullWeight, 0.0, 1.0);
    vec2 uv = texCoord0.xy + fluidRipple(texCoord0.xy);
    float coarseBlock = 40.0 * pictureGrowth / 1024.0;
    vec2 cell = floor(uv / coarseBlock);
    vec2 tileCentre = (cell + 0.5) * coarseBlock;

    vec4 fine = texture(decal, uv);
    vec4 coarse = texture(decal, tileCentre);

    float flow = texture(decal2, tileCentre / (pictureExtent * pictureGrowth)).r;
    vec3 tint = palette(0.8 * flow);
    // Each tile is one colour: the picture's under it, shifted a little towards the flow's
    // hue, so the tiles keep the colours of what is drawn and dark tiles stay dark.
    vec3 tile = coarse.rgb * mix(vec3(1.0), 1.2 * tint, 0.2);

    vec3 colour = mix(fine.rgb, tile, weight) * mix(1.0, fullGain, weight);
    fragColour = vec4(colour, mix(fine.a, coarse.a, weight)) * shadedColour;
}
