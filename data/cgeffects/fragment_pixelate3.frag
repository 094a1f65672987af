// The closing pixelation: as alpha3 rises to its full weight of 0.08 the rippled scene image
// sets into a mosaic of 40-texel tiles. Each tile takes the mean colour of the picture under
// it (nine samples, so a tile holds its colour while the picture moves beneath), nudged a
// little towards the live fluid's hue, and is glazed: a thin dark grout line around it, a
// soft bevel lit from the upper left and a gloss that is strongest on the bright tiles. The
// grout and the bevel grow in with the weight, so the picture visibly settles into tiles.

in vec4 shadedColour;
in vec4 texCoord0;

uniform sampler2D decal;    // scene image: the picture fills its lower-left 800 x 600
uniform sampler2D decal2;   // fluid speed, grey, covering the whole picture
uniform float alpha3;
uniform float pictureGrowth;   // 1 at 800 x 600: the picture's part of the texture grows with it

const vec2 pictureExtent = vec2(0.78125, 0.5859375);   // at 800 x 600
const float fullWeight = 0.08;
const float fluidTexel = 1.0 / 64.0;
const float fullGain = 1.9;        // the tiles at full weight, against the plain picture
const float groutWidth = 0.03;     // of a tile on each side, at full weight: a line of about 3 pixels of 40
const float bevelWidth = 0.16;     // of a tile
const float flowHueShare = 0.12;   // how far a tile's colour leans towards the fluid's hue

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

// The mean of the picture over a tile: a 3 x 3 grid of samples spread over its inner part.
vec4 tileMean(vec2 tileCentre, float tileSize) {
    vec4 sum = vec4(0.0);
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            sum += texture(decal, tileCentre + vec2(float(i), float(j)) * (0.3 * tileSize));
    return sum / 9.0;
}

void main() {
    float weight = clamp(alpha3 / fullWeight, 0.0, 1.0);
    vec2 uv = texCoord0.xy + fluidRipple(texCoord0.xy);
    float coarseBlock = 40.0 * pictureGrowth / 1024.0;

    // The grid is laid on the unrippled picture, so the tiles keep straight edges; the ripple
    // moves the picture under them.
    vec2 inTiles = texCoord0.xy / coarseBlock;
    vec2 cell = floor(inTiles);
    vec2 local = inTiles - cell;   // 0 to 1 across the tile
    vec2 tileCentre = (cell + 0.5) * coarseBlock;

    vec4 fine = texture(decal, uv);
    vec4 mean = tileMean(tileCentre + fluidRipple(tileCentre), coarseBlock);

    float flow = texture(decal2, tileCentre / (pictureExtent * pictureGrowth)).r;
    vec3 tint = palette(0.8 * flow);
    vec3 tile = mean.rgb * mix(vec3(1.0), 1.2 * tint, flowHueShare);

    // Distance to the tile's nearest edge, and a pixel's width, in tile units.
    vec2 edge = min(local, 1.0 - local);
    float pixel = max(fwidth(inTiles.x), 1e-4);
    float toEdge = min(edge.x, edge.y);

    // Grout: a dark line of the tile's own colour, drawn in as the weight rises.
    float grout = 1.0 - smoothstep(groutWidth * weight, groutWidth * weight + pixel, toEdge);

    // Bevel: the rim of each tile rises towards its upper-left edges and falls away on the
    // lower-right ones; the face in the middle stays flat.
    vec2 rim = 1.0 - smoothstep(0.0, bevelWidth, edge);
    vec2 side = sign(local - 0.5);   // -1 on the left and lower halves, +1 on the right and upper
    float bevel = 0.35 * (rim.y * side.y - rim.x * side.x);

    // Glaze: a soft gloss across the upper part of the tile, brighter on bright tiles.
    float brightness = dot(tile, vec3(0.299, 0.587, 0.114));
    vec2 toGloss = (local - vec2(0.5, 0.7)) * vec2(0.6, 1.0);
    float gloss = 0.5 * brightness * exp(-dot(toGloss, toGloss) * 9.0);

    vec3 glazed = tile * (1.0 + bevel * weight) + gloss * weight;
    glazed = mix(glazed, 0.18 * tile, grout);

    vec3 colour = mix(fine.rgb, glazed, weight) * mix(1.0, fullGain, weight);
    fragColour = vec4(colour, mix(fine.a, mean.a, weight)) * shadedColour;
}
