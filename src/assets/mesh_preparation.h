#pragma once
// What the mesh display needs and a 3DS file does not hold: per-frame animation samples,
// vertex positions in the object's own frame, smooth vertex normals that respect smoothing
// groups (splitting vertices where groups meet) and a tangent frame per vertex.

class MeshScene;

// Runs once on a freshly read scene, each step over all objects before the next: frame
// arrays and pivot, rotation baking, position baking, object-space transform, normals,
// tangent frames. Object i is paired with node i; objects without a node get an empty one.
void prepareScene(MeshScene& scene);
