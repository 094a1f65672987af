#version 120
// Sphere shading: the decal modulated by the material colour, lit by the texture projected
// from the light's view (which also shines on the surface where it falls), with brushed-metal
// highlights that run across the strand tangent.

uniform sampler2D decal;
uniform sampler2D light;

varying vec3 surfaceNormal;
varying vec3 surfaceTangent;
varying vec3 toCamera;
varying vec3 toLight;
varying vec4 lightCoord;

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
    return texture2D(light, p).rgb * inside * soft;
}

void main() {
    vec3 n = normalize(surfaceNormal);
    vec3 t = strandTangent(n);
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
    vec4 surface = texture2D(decal, gl_TexCoord[0].xy) * gl_Color;
    float facing = max(dot(n, l), 0.0);
    float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0);

    vec3 colour = surface.rgb * (0.3 + 0.45 * facing + 0.25 * strandDiffuse) * (0.5 + 1.3 * lit)
                + highlight * (0.35 + 1.2 * lit) * vec3(1.0, 0.94, 0.82)
                + lit * (0.15 + 0.6 * facing) * vec3(0.95, 0.97, 1.0)
                + rim * 0.25 * surface.rgb;
    gl_FragColor = vec4(colour, surface.a);
}
