#!/usr/bin/env bash
# The fixed pipeline state goes through one layer: only src/platform/display/pipeline_state.cpp
# switches the capabilities it keeps a record of or sets blending, depth writes, shading, colour
# writes and point size, and no server attribute stack is used anywhere, since a pop would put
# the driver in a state the record does not know. The programs' inputs (texturing, lighting,
# flat shading, point size) are switched in the driver nowhere. Prints every line that breaks this and fails
# when there is one.
set -euo pipefail
src=${1:-"$(dirname "$0")/../../src"}
source "$(dirname "$0")/source_matches.sh"
cd "$src"

layer=platform/display/pipeline_state.cpp
kept='GL_BLEND|GL_DEPTH_TEST|GL_CULL_FACE|GL_TEXTURE_2D|GL_LIGHTING|GL_SCISSOR_TEST|GL_POLYGON_OFFSET_FILL'
broken=0
flag_matches "gl(Enable|Disable)[[:space:]]*\([[:space:]]*($kept)[[:space:]]*\)|\bgl(BlendFunc|DepthMask|ShadeModel|ColorMask|PointSize)[[:space:]]*\(" \
             "sets pipeline state outside $layer (use gfx::applyState or its setters)" "$layer:"
flag_matches '\bgl(Push|Pop)Attrib[[:space:]]*\(' "an attribute stack call"

# Texturing, lighting, flat shading and the point size are inputs of the programs: nothing
# switches them in the driver, the layer included.
inputs='GL_TEXTURE_2D|GL_LIGHTING'
flag_matches "gl(Enable|Disable)[[:space:]]*\([[:space:]]*($inputs)[[:space:]]*\)|\bgl(ShadeModel|PointSize)[[:space:]]*\(" \
             "switches a program input in the driver (it lives in the pipeline-state record)"

if ((broken)); then
    echo "pipeline state: set outside its layer (see above)"
    exit 1
fi
echo "pipeline state: set only through $layer, no attribute stacks"
