// Star pair, vertex stage: bends the star as it swims (a wave along its length whose phase
// follows where it is placed) and widens the view around it like a fish-eye lens, then
// passes the same frame as the other projection programs.

in vec4 vertexPosition;
in vec4 vertexColour;
in vec3 vertexNormal;
in vec4 vertexTexCoord0;
in vec4 vertexTexCoord1;

out vec4 shadedColour;
out vec4 texCoord0;

uniform mat4 ModelViewObject;
uniform mat4 ModelViewProj;
uniform mat4 ModelViewLightProj;
uniform vec3 CameraPos;
uniform vec3 LightPos;

out vec3 surfaceNormal;
out vec3 surfaceTangent;
out vec3 toCamera;
out vec3 toLight;
out vec4 lightCoord;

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
    vec3 bent = bend(vertexPosition.xyz, swim);
    // The normal and tangent follow the bend through nearby points.
    vec3 bentAlongNormal = bend(vertexPosition.xyz + 0.01 * vertexNormal, swim);
    vec3 bentAlongTangent = bend(vertexPosition.xyz + 0.01 * vertexTexCoord1.xyz, swim);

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

    texCoord0 = vertexTexCoord0;
    shadedColour = clamp(vertexColour, 0.0, 1.0);
}
