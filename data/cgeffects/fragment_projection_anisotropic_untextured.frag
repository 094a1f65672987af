#version 120
// Sphere shading: the decal modulated by the material colour, lit by the texture projected
// from the light's view (which also shines on the surface where it falls), with brushed-metal
// highlights that run across the strand tangent. The twirl, its spikes and the strands are
// drawn with it too.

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
    vec4 decalColour = texture2D(decal, gl_TexCoord[0].xy);
    vec4 surface = decalColour * gl_Color;
    // The body keeps some of the material's colour where the decal is dark, so that a mesh
    // whose map coordinates fall outside the decal's bright middle still has a shaded body.
    vec3 body = gl_Color.rgb * (0.45 + 0.55 * decalColour.rgb);
    float facing = max(dot(n, l), 0.0);
    float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0);

    // The frame adds this picture two to three times over (slices, glow, the fluid layer), so
    // the lit body stays dim here and only the highlight is allowed to reach white and bloom.
    // Shadowed sides lean cool and lit sides warm, so a pale surface still reads as shaded.
    // The highlight takes the surface's colour, as on metal, and fades where the surface is
    // dark (the fluid-textured shell adds its own on top of the outer one).
    vec3 shadeTint = mix(vec3(0.42, 0.48, 0.64), vec3(1.0, 0.9, 0.76), facing);
    float diffuse = 0.12 + 0.5 * facing + 0.2 * strandDiffuse;
    vec3 colour = body * shadeTint * diffuse * (0.45 + 0.45 * lit)
                + highlight * (0.35 + 0.3 * lit) * (0.4 + 0.6 * surface.rgb) * vec3(1.0, 0.92, 0.78)
                + lit * (0.1 + 0.24 * facing) * (0.35 + 0.65 * gl_Color.rgb)
                + rim * (0.2 * surface.rgb + vec3(0.03, 0.05, 0.1));
    gl_FragColor = vec4(colour, surface.a);
}
