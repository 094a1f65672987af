// Twirl shading: the sphere's strand lighting, coloured through a gradient of its own, from
// deep violet in the shadows through teal to a pale gold where the projected light falls.

in vec4 shadedColour;
in vec4 texCoord0;

uniform sampler2D decal;
uniform sampler2D light;

in vec3 surfaceNormal;
in vec3 surfaceTangent;
in vec3 toCamera;
in vec3 toLight;
in vec4 lightCoord;

vec3 strandTangent(vec3 n) {
    vec3 t = surfaceTangent - n * dot(surfaceTangent, n);
    if (dot(t, t) < 1.0e-8) t = cross(n, abs(n.y) < 0.9 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0));
    return normalize(t);
}

vec3 projectedLight() {
    vec2 p = lightCoord.xy / max(abs(lightCoord.w), 1.0e-5);
    float inside = step(0.0, lightCoord.w) * step(0.0, p.x) * step(p.x, 1.0) * step(0.0, p.y) * step(p.y, 1.0);
    vec2 edge = min(p, 1.0 - p);
    float soft = smoothstep(0.0, 0.08, min(edge.x, edge.y));
    return texture(light, p).rgb * inside * soft;
}

// Brightness 0..1 to the twirl's colours.
vec3 gradient(float x) {
    vec3 shadow = vec3(0.16, 0.05, 0.30);
    vec3 middle = vec3(0.10, 0.55, 0.60);
    vec3 bright = vec3(1.00, 0.86, 0.52);
    return x < 0.5 ? mix(shadow, middle, x * 2.0) : mix(middle, bright, x * 2.0 - 1.0);
}

void main() {
    vec3 n = normalize(surfaceNormal);
    vec3 t = strandTangent(n);
    vec3 v = normalize(toCamera);
    vec3 l = normalize(toLight);
    vec3 h = normalize(l + v);

    float lt = dot(l, t);
    float ht = dot(h, t);
    float strandDiffuse = sqrt(max(1.0 - lt * lt, 0.0));
    float highlight = pow(sqrt(max(1.0 - ht * ht, 0.0)), 48.0) * step(0.0, dot(n, l));

    vec3 lit = projectedLight();
    vec4 surface = texture(decal, texCoord0.xy) * shadedColour;
    float brightness = dot(surface.rgb, vec3(0.3, 0.59, 0.11));
    float shade = brightness * (0.25 + 0.45 * strandDiffuse + 0.3 * max(dot(n, l), 0.0)) + 0.6 * dot(lit, vec3(0.33));
    float rim = pow(1.0 - max(dot(n, v), 0.0), 2.5);

    vec3 colour = gradient(clamp(shade, 0.0, 1.0)) * (0.5 + 0.5 * brightness)
                + highlight * vec3(0.75, 1.0, 0.95) * (0.4 + lit)
                + rim * vec3(0.35, 0.15, 0.5);
    fragColour = vec4(colour, surface.a);
}
