#!/usr/bin/env bash
# The fixed pipeline state goes through one layer: only src/platform/display/pipeline_state.cpp
# switches the capabilities it keeps a record of or sets blending, depth writes, shading, colour
# writes and point size, and no server attribute stack is used anywhere, since a pop would put
# the driver in a state the record does not know. The programs' inputs (texturing, lighting,
# flat shading, point size) are switched in the driver nowhere. Prints every line that breaks this and fails
# when there is one.
set -euo pipefail
src=${1:-"$(dirname "$0")/../../src"}
cd "$src"

layer=platform/display/pipeline_state.cpp
kept='GL_BLEND|GL_DEPTH_TEST|GL_CULL_FACE|GL_TEXTURE_2D|GL_LIGHTING|GL_SCISSOR_TEST|GL_POLYGON_OFFSET_FILL'
broken=0
while IFS= read -r hit; do
    echo "src/${hit%%:*}:$(cut -d: -f2 <<<"$hit"): sets pipeline state outside $layer (use gfx::applyState or its setters)"
    broken=1
done < <(grep -rnE "gl(Enable|Disable)[[:space:]]*\([[:space:]]*($kept)[[:space:]]*\)|\bgl(BlendFunc|DepthMask|ShadeModel|ColorMask|PointSize)[[:space:]]*\(" \
             --include='*.cpp' --include='*.h' . | sed 's|^\./||' | grep -v "^$layer:" || true)
while IFS= read -r hit; do
    echo "src/${hit%%:*}:$(cut -d: -f2 <<<"$hit"): an attribute stack call"
    broken=1
done < <(grep -rnE '\bgl(Push|Pop)Attrib[[:space:]]*\(' --include='*.cpp' --include='*.h' . | sed 's|^\./||' || true)

# Texturing, lighting, flat shading and the point size are inputs of the programs: nothing
# switches them in the driver, the layer included.
inputs='GL_TEXTURE_2D|GL_LIGHTING'
while IFS= read -r hit; do
    echo "src/${hit%%:*}:$(cut -d: -f2 <<<"$hit"): switches a program input in the driver (it lives in the pipeline-state record)"
    broken=1
done < <(grep -rnE "gl(Enable|Disable)[[:space:]]*\([[:space:]]*($inputs)[[:space:]]*\)|\bgl(ShadeModel|PointSize)[[:space:]]*\(" \
             --include='*.cpp' --include='*.h' . | sed 's|^\./||' || true)

if ((broken)); then
    echo "pipeline state: set outside its layer (see above)"
    exit 1
fi
echo "pipeline state: set only through $layer, no attribute stacks"
