#version 120
// Projection pair, vertex stage: places the object-space vertex with the object's own
// transform, projects it for the camera and into the light's texture, and hands the
// fragment stage the frame it shades in (normal, strand tangent, view and light directions).

uniform mat4 ModelViewObject;      // the object's placement
uniform mat4 ModelViewProj;        // camera: projection x look-at
uniform mat4 ModelViewLightProj;   // light: bias x projection x look-at, into 0..1
uniform vec3 CameraPos;
uniform vec3 LightPos;

varying vec3 surfaceNormal;
varying vec3 surfaceTangent;
varying vec3 toCamera;
varying vec3 toLight;
varying vec4 lightCoord;

void main() {
    vec4 placed = ModelViewObject * gl_Vertex;
    gl_Position = ModelViewProj * placed;
    lightCoord = ModelViewLightProj * placed;

    // Placements scale uniformly, so the upper 3 x 3 turns directions as well.
    mat3 turn = mat3(ModelViewObject);
    surfaceNormal = turn * gl_Normal;
    surfaceTangent = turn * gl_MultiTexCoord1.xyz;
    toCamera = CameraPos - placed.xyz;
    toLight = LightPos - placed.xyz;

    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
    gl_BackColor = gl_Color;
}
