#!/usr/bin/env bash
# The matrix stacks are ours: only src/platform/display/matrix_stack.cpp hands matrices to the
# driver, and nothing reads them back from it. Anywhere else a driver or GLU matrix call, or a
# query of a matrix or the matrix mode, would let the driver's matrices and the layer's drift
# apart. Prints every line that breaks this and fails when there is one.
set -euo pipefail
src=${1:-"$(dirname "$0")/../../src"}
cd "$src"

layer=platform/display/matrix_stack.cpp
calls='gl(MatrixMode|PushMatrix|PopMatrix|LoadIdentity|Translate[fd]|Rotate[fd]|Scale[fd]|(Load|Mult)(Transpose)?Matrix[fd]|Ortho|Frustum)|glu(Perspective|LookAt|Ortho2D|PickMatrix)'
queries='glGet(Float|Double|Integer|Boolean)v[[:space:]]*\([[:space:]]*GL_[A-Z_]*(MATRIX|MATRIX_MODE|STACK_DEPTH)\b'
broken=0
while IFS= read -r hit; do
    echo "src/${hit%%:*}:$(cut -d: -f2 <<<"$hit"): a driver matrix call outside $layer (use the gfx matrix stack)"
    broken=1
done < <(grep -rnE "\b($calls)[[:space:]]*\(|$queries" --include='*.cpp' --include='*.h' . | sed 's|^\./||' |
         grep -v "^$layer:" || true)

if ((broken)); then
    echo "matrix stack: driver matrices used outside its layer (see above)"
    exit 1
fi
echo "matrix stack: driver matrices set only by $layer, never read back"
