#version 120
// Star pair, vertex stage: bends the star as it swims (a wave along its length whose phase
// follows where it is placed) and widens the view around it like a fish-eye lens, then
// passes the same frame as the other projection programs.

uniform mat4 ModelViewObject;
uniform mat4 ModelViewProj;
uniform mat4 ModelViewLightProj;
uniform vec3 CameraPos;
uniform vec3 LightPos;

varying vec3 surfaceNormal;
varying vec3 surfaceTangent;
varying vec3 toCamera;
varying vec3 toLight;
varying vec4 lightCoord;

// Bends the object-space point about the y axis by an angle that grows along x.
vec3 bend(vec3 p, float swim) {
    float angle = 0.35 * sin(1.6 * p.x + swim) * p.x;
    float c = cos(angle);
    float s = sin(angle);
    return vec3(c * p.x + s * p.z, p.y, c * p.z - s * p.x);
}

void main() {
    // The placement moves the star every frame, so its translation drives the swimming.
    float swim = dot(ModelViewObject[3].xyz, vec3(1.7, 1.3, 2.1));
    vec3 bent = bend(gl_Vertex.xyz, swim);
    // The normal and tangent follow the bend through nearby points.
    vec3 bentAlongNormal = bend(gl_Vertex.xyz + 0.01 * gl_Normal, swim);
    vec3 bentAlongTangent = bend(gl_Vertex.xyz + 0.01 * gl_MultiTexCoord1.xyz, swim);

    vec4 placed = ModelViewObject * vec4(bent, 1.0);
    vec4 clip = ModelViewProj * placed;
    // Fish-eye: points far from the view axis are pushed further out.
    vec2 centred = clip.xy / max(abs(clip.w), 1.0e-5);
    clip.xy *= 1.0 + 0.18 * dot(centred, centred);
    gl_Position = clip;
    lightCoord = ModelViewLightProj * placed;

    mat3 turn = mat3(ModelViewObject);
    surfaceNormal = turn * (bentAlongNormal - bent);
    surfaceTangent = turn * (bentAlongTangent - bent);
    toCamera = CameraPos - placed.xyz;
    toLight = LightPos - placed.xyz;

    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
    gl_BackColor = gl_Color;
}
