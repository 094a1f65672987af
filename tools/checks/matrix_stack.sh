#!/usr/bin/env bash
# The matrix stacks are ours (platform/display/matrix_stack) and every draw hands their tops to
# its program: no code sets, composes or reads back the driver's matrices. A driver or GLU
# matrix call, or a query of a matrix or the matrix mode, would work on matrices no draw uses.
# Prints every line that breaks this and fails when there is one.
set -euo pipefail
src=${1:-"$(dirname "$0")/../../src"}
source "$(dirname "$0")/source_matches.sh"
cd "$src"

calls='gl(MatrixMode|PushMatrix|PopMatrix|LoadIdentity|Translate[fd]|Rotate[fd]|Scale[fd]|(Load|Mult)(Transpose)?Matrix[fd]|Ortho|Frustum)|glu(Perspective|LookAt|Ortho2D|PickMatrix)'
queries='glGet(Float|Double|Integer|Boolean)v[[:space:]]*\([[:space:]]*GL_[A-Z_]*(MATRIX|MATRIX_MODE|STACK_DEPTH)\b'
broken=0
flag_matches "\b($calls)[[:space:]]*\(|$queries" "a driver matrix call (use the gfx matrix stack)"

if ((broken)); then
    echo "matrix stack: driver matrices used (see above)"
    exit 1
fi
echo "matrix stack: no driver matrix set or read; draws take the gfx matrix stack's tops"
