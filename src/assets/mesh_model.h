#pragma once
// In-memory model of a loaded 3DS scene.

class MeshScene {
public:
    virtual ~MeshScene() = default;
};

class MeshSceneFile : public MeshScene {};
