// Sphere shading: polished metal. The material's colour map and normal map give the surface,
// a procedural sky reflected in it makes it read as metal from any side, the texture
// projected from the light's view shines on it where it falls, and brushed highlights run
// across the strand tangent. The twirl, its spikes and the strands are drawn with it too.

in vec4 shadedColour;
in vec4 texCoord0;

uniform sampler2D decal;
uniform sampler2D light;
uniform sampler2D texture_;    // the material's normal map
uniform sampler2D texture2;   // the material's colour map

in vec3 surfaceNormal;
in vec3 surfaceTangent;
in vec3 toCamera;
in vec3 toLight;
in vec4 lightCoord;

// The tangent made perpendicular to the normal; meshes without tangents get one anyway.
vec3 strandTangent(vec3 n) {
    vec3 t = surfaceTangent - n * dot(surfaceTangent, n);
    if (dot(t, t) < 1.0e-8) t = cross(n, abs(n.y) < 0.9 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0));
    return normalize(t);
}

// The light's texture where this point falls in the light's view; dark behind the light
// and outside its frustum.
vec3 projectedLight() {
    vec2 p = lightCoord.xy / max(abs(lightCoord.w), 1.0e-5);
    float inside = step(0.0, lightCoord.w) * step(0.0, p.x) * step(p.x, 1.0) * step(0.0, p.y) * step(p.y, 1.0);
    vec2 edge = min(p, 1.0 - p);
    float soft = smoothstep(0.0, 0.08, min(edge.x, edge.y));
    return texture(light, p).rgb * inside * soft;
}

// A sky for the metal to mirror: a deep zenith, a narrow bright band at the horizon, dark
// warm ground below, so that every turn of the surface shows a gradient from near black to
// a crisp line of light, not a pale plateau.
vec3 sky(vec3 r) {
    float up = r.y;
    vec3 zenith = vec3(0.03, 0.06, 0.16);
    vec3 horizon = vec3(0.30, 0.38, 0.50);
    vec3 ground = vec3(0.08, 0.05, 0.03);
    vec3 c = up > 0.0 ? mix(horizon, zenith, sqrt(up)) : mix(horizon * 0.5, ground, sqrt(-up));
    return c + vec3(0.6, 0.66, 0.72) * exp(-abs(up) * 24.0) * 0.9;
}

// Highlights roll off towards a ceiling instead of clipping: the frame adds this picture
// two to three times over, so the scene image must keep its bright areas small and soft.
vec3 softKnee(vec3 c) {
    const float knee = 0.2;
    const float ceiling = 0.58;
    vec3 over = max(c - knee, 0.0);
    return min(c, vec3(knee)) + (ceiling - knee) * (1.0 - exp(-over / (ceiling - knee)));
}

void main() {
    vec3 n = normalize(surfaceNormal);
    vec3 t = strandTangent(n);
    // The normal map roughens the surface a little along its own frame.
    vec3 bump = texture(texture_, texCoord0.xy).xyz * 2.0 - 1.0;
    n = normalize(n + 0.25 * (t * bump.x + cross(n, t) * bump.y));
    vec3 v = normalize(toCamera);
    vec3 l = normalize(toLight);
    vec3 h = normalize(l + v);

    // Strand lighting: diffuse from the angle to the tangent, highlight where the half
    // vector crosses it.
    float lt = dot(l, t);
    float ht = dot(h, t);
    float strandDiffuse = sqrt(max(1.0 - lt * lt, 0.0));
    float highlight = pow(sqrt(max(1.0 - ht * ht, 0.0)), 72.0) * step(0.0, dot(n, l));

    vec3 lit = projectedLight();
    vec4 decalColour = texture(decal, texCoord0.xy);
    vec3 material = texture(texture2, texCoord0.xy).rgb;
    // The material colour map carries the surface's pattern; a missing map reads black, so
    // the material colour alone then stands in for it.
    vec3 albedo = shadedColour.rgb * mix(vec3(1.0), 0.35 + 0.9 * material, step(0.01, dot(material, vec3(1.0))));
    float facing = max(dot(n, l), 0.0);
    float along = max(dot(n, v), 0.0);
    float fresnel = 0.25 + 0.75 * pow(1.0 - along, 3.0);

    vec3 reflected = reflect(-v, n);
    vec3 mirror = sky(reflected) * albedo * (0.5 + 0.5 * fresnel);
    // The lit side against the shade: diffuse light falls off steeply from the light's side.
    vec3 diffuse = albedo * (0.02 + 0.42 * facing * facing + 0.08 * strandDiffuse) * (0.6 + 0.5 * lit);
    vec3 colour = mirror * 0.42 + diffuse
                + lit * (0.05 + 0.22 * facing) * (0.35 + 0.65 * shadedColour.rgb)
                + highlight * (0.55 + 0.35 * lit) * (0.5 + 0.5 * albedo)
                + decalColour.rgb * 0.08 * fresnel;
    fragColour = vec4(softKnee(colour), decalColour.a * shadedColour.a);
}
