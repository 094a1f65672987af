#!/usr/bin/env bash
# Vertices reach the driver through one layer: outside src/platform no code draws in immediate
# mode, from client arrays or with glRect, sets or reads the current colour, normal or texture
# coordinates, or picks a client texture unit; the drawing layer (platform/display/draw.h)
# does all of that from buffer objects. Prints every line that breaks this and fails when
# there is one.
set -euo pipefail
src=${1:-"$(dirname "$0")/../../src"}
source "$(dirname "$0")/source_matches.sh"
cd "$src"

calls='glBegin|glEnd|glVertex[234][dfis]v?|glColor[34][dfisub]v?|glNormal3[dfis]v?|glTexCoord[1234][dfis]v?|glMultiTexCoord[1234][dfis](ARB)?v?|glRect[dfis]v?'
calls+='|gl(Vertex|Color|Normal|TexCoord|Index|EdgeFlag|SecondaryColor|FogCoord)Pointer|gl(Enable|Disable)ClientState'
calls+='|glClientActiveTexture(ARB)?|glInterleavedArrays|glArrayElement|glMultiDrawArrays|glDrawArrays|glDrawElements'
broken=0
flag_matches "(\b|ext::)($calls)[[:space:]]*\(|GL_CURRENT_(COLOR|NORMAL|TEXTURE_COORDS)" \
             "hands vertices to the driver outside the drawing layer (use gfx::begin / gfx::drawArrays)" "platform/"

if ((broken)); then
    echo "vertex layer: vertices handed over outside it (see above)"
    exit 1
fi
echo "vertex layer: every vertex goes through platform/display/draw"
