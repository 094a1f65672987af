#include "assets/mesh_model.h"

bool MeshSceneFile::load(const char*) { return false; }
