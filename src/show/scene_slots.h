#pragma once
// The index numbers of everything the scene's set-up creates in the render context's tables:
// texture indices, shader program slots and mesh slots. The set-up, the composition, the
// content blocks and the tests all name them from here.

namespace slots {

constexpr int indexBase = 0;   // added to every texture index and program slot below

// Render targets.
constexpr int sceneImageTexture = indexBase + 0;    // 1024 x 1024: the content's picture
constexpr int glowTextureA = indexBase + 1;         // 128 x 128
constexpr int glowTextureB = indexBase + 2;         // 128 x 128
constexpr int shadowDepthTexture = indexBase + 5;   // 16 x 16 after set-up: the star effect's
constexpr int fluidTexture = indexBase + 6;         // 64 x 64

// Images from textures/.
constexpr int blobTexture = indexBase + 10;           // blob41b.jpg
constexpr int gradientTexture = indexBase + 12;       // gradient13a.jpg
constexpr int lettersTexture = indexBase + 13;        // letters.jpg
constexpr int faceTexture = indexBase + 14;           // face.jpg
constexpr int secondFaceTexture = indexBase + 114;    // face2.jpg
constexpr int sunTexture = indexBase + 15;            // g6.jpg
constexpr int twirlTexture = indexBase + 17;          // twirl.jpg
constexpr int environmentTexture = indexBase + 18;    // envmap5aae.jpg
constexpr int roundTexture = indexBase + 19;          // round1.jpg
constexpr int openingImageTexture = indexBase + 20;   // image1.jpg
constexpr int openingTrailTexture = indexBase + 21;   // image6.jpg
constexpr int titleCardTextures = indexBase + 30;     // navis.jpg, amusic.jpg, amv.jpg at 30, 31, 32

// Shader programs; a projection pair takes its slot and the next.
constexpr int contentPassProgram = 0;   // bound by the content pass: the blur, nothing at 1
constexpr int blurProgram = indexBase + 0;
constexpr int circularBlurProgram = indexBase + 4;
constexpr int sphereProgram = indexBase + 12;
constexpr int twirlProgram = indexBase + 14;
constexpr int pixelateProgram = indexBase + 16;
constexpr int pixelateFadeProgram = indexBase + 18;
constexpr int starProgram = indexBase + 52;

// Meshes.
constexpr int sphereMesh = 0;
constexpr int twirlMesh = 1;
constexpr int starMesh = indexBase + 11;

}  // namespace slots
