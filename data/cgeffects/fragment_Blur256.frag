// Wide blur of the 128 x 128 glow buffer: the centre and 24 taps on a golden-angle spiral
// out to seven texels, weighted towards the centre. Run repeatedly, it spreads the glow far.

in vec4 shadedColour;
in vec4 texCoord0;

uniform sampler2D decal;

const float texel = 1.0 / 128.0;
const int taps = 24;

// Bright areas roll off towards a ceiling instead of building up to white: the frame adds
// this glow over the picture it came from, so a large bright area would otherwise clip. The
// brightest channel sets the roll-off and the others follow it, so colours keep their hue.
vec4 softKnee(vec4 c) {
    const float knee = 0.28;
    const float ceiling = 0.5;
    float brightest = max(max(c.r, c.g), c.b);
    if (brightest <= knee) return c;
    float rolled = knee + (ceiling - knee) * (1.0 - exp(-(brightest - knee) / (ceiling - knee)));
    return vec4(c.rgb * (rolled / brightest), c.a);
}

void main() {
    vec2 uv = texCoord0.xy;
    vec4 sum = texture(decal, uv) * 1.5;
    float total = 1.5;
    for (int i = 1; i <= taps; ++i) {
        float f = float(i) / float(taps);
        float radius = 7.0 * sqrt(f);
        float angle = 2.39996 * float(i);
        float weight = 1.0 - 0.7 * f;
        sum += texture(decal, uv + vec2(cos(angle), sin(angle)) * radius * texel) * weight;
        total += weight;
    }
    fragColour = softKnee(sum / total) * shadedColour;
}
