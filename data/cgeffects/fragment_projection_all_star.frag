// Star shading: glass. The decal is the previous frame's scene image; the star shows it
// refracted through its surface (roughened by the material's normal map and tinted by its
// colour map and the projected light), with a Fresnel edge and a sharp highlight.

in vec4 shadedColour;
in vec4 texCoord0;

uniform sampler2D decal;      // the previous frame's scene image
uniform sampler2D light;
uniform sampler2D texture_;    // the material's normal map
uniform sampler2D texture2;   // the material's colour map

in vec3 surfaceNormal;
in vec3 surfaceTangent;
in vec3 toCamera;
in vec3 toLight;
in vec4 lightCoord;

// The scene image is copied into the lower-left corner of a 1024 x 1024 texture at the
// pixel positions it was drawn at, so a pixel's own position addresses it.
const float sceneImageSize = 1024.0;

vec3 bumpedNormal() {
    vec3 n = normalize(surfaceNormal + vec3(0.0, 0.0, 1.0e-6));
    vec3 t = surfaceTangent - n * dot(surfaceTangent, n);
    if (dot(t, t) < 1.0e-8) return n;
    t = normalize(t);
    vec3 bump = texture(texture_, texCoord0.xy).xyz * 2.0 - 1.0;
    return normalize(n + 0.3 * (t * bump.x + cross(n, t) * bump.y));
}

void main() {
    vec3 n = bumpedNormal();
    vec3 v = normalize(toCamera);
    vec3 l = normalize(toLight);
    float facing = abs(dot(n, v));

    vec2 behind = gl_FragCoord.xy / sceneImageSize;
    vec3 bent = refract(-v, n, 0.67);
    vec2 offset = bent.xy * 0.045;
    // A little dispersion: the three channels bend by different amounts.
    vec3 seen = vec3(texture(decal, behind + offset * 1.00).r,
                     texture(decal, behind + offset * 1.15).g,
                     texture(decal, behind + offset * 1.30).b);

    vec2 p = lightCoord.xy / max(abs(lightCoord.w), 1.0e-5);
    vec3 lit = texture(light, clamp(p, 0.0, 1.0)).rgb * step(0.0, lightCoord.w);

    float fresnel = 0.08 + 0.92 * pow(1.0 - facing, 4.0);
    vec3 h = normalize(l + v);
    float highlight = pow(max(dot(n, h), 0.0), 40.0);
    vec3 glass = mix(vec3(0.75, 0.9, 1.0), texture(texture2, texCoord0.xy).rgb, 0.4);
    vec3 tint = glass * (0.7 + 0.6 * lit);
    // The stars fly over a dark picture: the glass needs a glow of its own, lit from inside
    // and brighter where the light falls, or only its edges would show.
    float body = 0.14 + 0.22 * max(dot(n, l), 0.0) + 0.2 * dot(lit, vec3(0.33));

    vec3 colour = seen * tint * (1.0 - 0.5 * fresnel) + body * glass
                + fresnel * vec3(0.5, 0.65, 0.85) + highlight * 0.8 * vec3(1.0);
    fragColour = vec4(colour * shadedColour.rgb, shadedColour.a);
}
