// Projection pair, vertex stage: places the object-space vertex with the object's own
// transform, projects it for the camera and into the light's texture, and hands the
// fragment stage the frame it shades in (normal, strand tangent, view and light directions).

in vec4 vertexPosition;
in vec4 vertexColour;
in vec3 vertexNormal;
in vec4 vertexTexCoord0;
in vec4 vertexTexCoord1;

out vec4 shadedColour;
out vec4 texCoord0;

uniform mat4 ModelViewObject;      // the object's placement
uniform mat4 ModelViewProj;        // camera: projection x look-at
uniform mat4 ModelViewLightProj;   // light: bias x projection x look-at, into 0..1
uniform vec3 CameraPos;
uniform vec3 LightPos;

out vec3 surfaceNormal;
out vec3 surfaceTangent;
out vec3 toCamera;
out vec3 toLight;
out vec4 lightCoord;

void main() {
    vec4 placed = ModelViewObject * vertexPosition;
    gl_Position = ModelViewProj * placed;
    lightCoord = ModelViewLightProj * placed;

    // Placements scale uniformly, so the upper 3 x 3 turns directions as well.
    mat3 turn = mat3(ModelViewObject);
    surfaceNormal = turn * vertexNormal;
    surfaceTangent = turn * vertexTexCoord1.xyz;
    toCamera = CameraPos - placed.xyz;
    toLight = LightPos - placed.xyz;

    texCoord0 = vertexTexCoord0;
    shadedColour = clamp(vertexColour, 0.0, 1.0);
}
