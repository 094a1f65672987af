#pragma once
// The blocks of the scene content, in the order drawContent runs them (content_frame.cpp),
// and the states drawContent sets up between them. Each block checks its own condition on
// scene time and draws nothing outside its window, but it is always called, since several
// blocks leave state the next one starts from (placement, the generator, programs); the
// pipeline state each draws in is declared whole, by the block or by the begin function
// before it, never inherited. The states between blocks are set up in content_frame.cpp, by
// the functions the block tests use too.

class MainScene;
struct RenderContext;

// Block 1 (content_frame.cpp): texture matrix identity, additive blending, the 500 drifting
// star sprites (which stretch into streaks around S = 2.17). Leaves blending off, the depth
// buffer cleared, face culling off.
void drawOpeningStars(RenderContext& context, MainScene& scene);
// Moves the first 500 star sprites by one frame and wraps them at x = 2; block 1 and the
// rehearsal frames call it.
void driftStars(MainScene& scene);
// Block 2 (content_frame.cpp): mesh placement defaults, flat shading.
void setMeshPlacementDefaults(RenderContext& context, const MainScene& scene);

// content_meshes.cpp
// Block 3, cue1 < S < cue3: the twirl mesh through the sphere's programs.
void drawTwirlFirst(RenderContext& context, const MainScene& scene);
// Block 4, cue2 < S < cue3: tubes grown out of the twirl mesh along its vertex normals.
void drawTwirlSpikes(RenderContext& context, const MainScene& scene);
// Block 5, 7 < S < cue1: the two sphere shells. Leaves the mesh placement of the smaller one.
void drawSphereShells(RenderContext& context, const MainScene& scene);
// Whether block 5 draws its shells at scene time S; the smaller one shows the fluid texture,
// which no other block of the content reads.
bool sphereShellsShown(double sceneTime);
// After block 5: the placement reset and the state blocks 6 and 7 draw in: flat fixed-function,
// additive blending, texturing on with the gradient bound, colour (0.4, 0.6, 0.4), depth test
// on, depth writes off, face culling off, the generator seeded with 1.
void beginRingBlocks(RenderContext& context);

// content_curves.cpp
// Block 6, about 81.05 < S < 114.95: orange rings.
void drawOrangeRings(RenderContext& context, const MainScene& scene);
// Block 7, while its strand count is above 0 (S <= 123.875): the tangle.
void drawTangle(RenderContext& context, const MainScene& scene);

// content_images.cpp
// Before block 8: depth test off, blending and texturing on; block 9 draws in it too.
void beginFaceBlocks();
// Block 8, about 21 < S < 39.18 or 134 < S < 145.76: faces.
void drawFaces(RenderContext& context, const MainScene& scene);

// content_curves.cpp
// Block 9, always: green streaks.
void drawGreenStreaks(RenderContext& context, const MainScene& scene);
// After block 9, for blocks 10 and 11: depth test on, blending off, profiles enabled, depth
// writes on, the generator seeded with 2.
void beginStrandBlocks(RenderContext& context);

// content_meshes.cpp
// Block 10, S > cue3: the twirl mesh drawn with no triangles for the GL state it leaves (the
// strands are drawn in it); always ends with the profiles enabled.
void drawTwirlSecond(RenderContext& context, const MainScene& scene);

// content_curves.cpp
// Block 11, S > cue3: ten strands (from the generator seeded with 2).
void drawStrands(RenderContext& context, const MainScene& scene);

// Before blocks 12 to 16, their common state: flat fixed-function, additive blending, the blob
// bound with texturing off, colour white, depth test on, depth writes off, face culling off,
// the generator seeded with 1.
void beginLightBlocks(RenderContext& context);
// Block 12, 134.33 <= S < 160: rays.
void drawRays(RenderContext& context, const MainScene& scene);
// Block 13, cue3 < S < 151: sparks.
void drawSparks(RenderContext& context, const MainScene& scene);
// Block 14, 117.33 <= S < 153: blue spirals.
void drawBlueSpirals(RenderContext& context, const MainScene& scene);
// Block 15, 127.2 <= S < 156: red spirals.
void drawRedSpirals(RenderContext& context, const MainScene& scene);

// content_images.cpp
// Block 16, S > cue6: the sun, its plate, discs, light lines and sparks. Records flareCamera,
// which block 17, block 18 and the composition's closing flare read. Leaves the modelview
// stack as it found it.
void drawSun(RenderContext& context, const MainScene& scene);

// content_meshes.cpp
// Block 17, 139.04 < S < 166: eighteen star meshes crossing the view, seen through
// flareCamera. Always leaves scale 1, angle 0, drawWithoutDepth off, face culling on.
void drawStarFlight(RenderContext& context, const MainScene& scene);
// Block 18, S > 162, mesh part: the twirl mesh with no triangles, for its GL state.
void drawTwirlThird(RenderContext& context, const MainScene& scene);

// content_curves.cpp
// Block 18, S > 162, vines.
void drawVines(RenderContext& context, const MainScene& scene);

// content_images.cpp
// Block 18, S > 162, light lines and the content's closing flare, seen through flareCamera.
// It pops its own matrix push before it returns.
void drawLateLights(RenderContext& context, const MainScene& scene);
// Before blocks 19 and 20: texturing and face culling on, depth test off, the profiles disabled.
void beginImageBlocks(RenderContext& context);
// Block 19, 8 < S < 24: title cards.
void drawTitleCards(RenderContext& context, const MainScene& scene);
// Block 20, S < 8: opening images; leaves the modelview stack as it found it.
void drawOpeningImages(RenderContext& context, const MainScene& scene);
