// Radial blur: every pixel gathers the image along the line to the centre, with a slight
// turn, so the glow streams outwards in rays.

in vec4 shadedColour;
in vec4 texCoord0;

uniform sampler2D decal;

const int taps = 14;
const vec2 centre = vec2(0.5, 0.5);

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
    vec2 fromCentre = texCoord0.xy - centre;
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int i = 0; i < taps; ++i) {
        float f = float(i) / float(taps);
        float scale = 1.0 - 0.16 * f;
        float angle = 0.05 * f;
        vec2 turned = vec2(cos(angle) * fromCentre.x - sin(angle) * fromCentre.y,
                           sin(angle) * fromCentre.x + cos(angle) * fromCentre.y);
        float weight = 1.0 - 0.6 * f;
        sum += texture(decal, centre + turned * scale) * weight;
        total += weight;
    }
    fragColour = softKnee(sum / total) * shadedColour;
}
