#!/usr/bin/env bash
# The program draws on a 3.3 core-profile context (and on OpenGL ES 3.0): no code calls a GL
# function or names a GL constant that only a compatibility profile has. The lists name the
# fixed-function, immediate-mode, client-array, attribute-stack, display-list and pixel-path
# calls and the enums of that legacy state; a driver without them would answer each with an
# error or nothing. Comments are not looked at. Prints every line that breaks this and fails
# when there is one.
set -euo pipefail
src=${1:-"$(dirname "$0")/../../src"}
source "$(dirname "$0")/source_matches.sh"
cd "$src"

# Immediate mode, client arrays, attribute stacks, matrices.
calls='glBegin|glEnd|glVertex[234][dfis]v?|glColor[34][dfisub]v?|glNormal3[dfisb]v?|glTexCoord[1234][dfis]v?'
calls+='|glMultiTexCoord[1234][dfis](ARB)?v?|glRect[dfis]v?|glIndex[dfisub]v?|glEdgeFlagv?|glSecondaryColor3[dfisub]v?'
calls+='|glFogCoord[df]v?|gl(Vertex|Color|Normal|TexCoord|Index|EdgeFlag|SecondaryColor|FogCoord)Pointer'
calls+='|gl(Enable|Disable)ClientState|glClientActiveTexture(ARB)?|glInterleavedArrays|glArrayElement'
calls+='|gl(Push|Pop)(Client)?Attrib|glMatrixMode|gl(Push|Pop)Matrix|glLoadIdentity|gl(Load|Mult)(Transpose)?Matrix[fd]'
calls+='|glTranslate[fd]|glRotate[fd]|glScale[fd]|glOrtho|glFrustum|glu(Perspective|LookAt|Ortho2D|PickMatrix|Build[123]DMipmaps)'
# The fixed-function stages and the legacy pixel path.
calls+='|glShadeModel|glTexEnv[fi]v?|glGetTexEnv[fi]v|glTexGen[dfi]v?|glLight(Model)?[fi]v?|glGetLight[fi]v'
calls+='|glMaterial[fi]v?|glGetMaterial[fi]v|glColorMaterial|glFog[fi]v?|glAlphaFunc|glPixelTransfer[fi]|glPixelMap'
calls+='|glPixelZoom|glDrawPixels|glCopyPixels|glRasterPos[234][dfis]v?|glWindowPos[23][dfis]v?|glBitmap'
calls+='|glLineStipple|glPolygonStipple|glAccum|glClearAccum|glClearIndex|glPrioritizeTextures|glAreTexturesResident'
# Display lists, selection, feedback, evaluators.
calls+='|glNewList|glEndList|glCallLists?|glGenLists|glDeleteLists|glIsList|glListBase|glSelectBuffer|glRenderMode'
calls+='|glInitNames|gl(Push|Pop|Load)Name|glFeedbackBuffer|glPassThrough|glEvalCoord[12][df]v?|glEvalMesh[12]'
calls+='|glEvalPoint[12]|glMap[12][df]|glMapGrid[12][df]'

enums='GL_QUADS|GL_QUAD_STRIP|GL_POLYGON|GL_LIGHTING|GL_LIGHT[0-7]|GL_LIGHT_MODEL_[A-Z_]+|GL_COLOR_MATERIAL'
enums+='|GL_ALPHA_TEST|GL_FOG|GL_FOG_[A-Z_]+|GL_NORMALIZE|GL_RESCALE_NORMAL|GL_TEXTURE_ENV|GL_TEXTURE_ENV_MODE'
enums+='|GL_TEXTURE_ENV_COLOR|GL_TEXTURE_GEN_[STRQ]|GL_DEPTH_TEXTURE_MODE(_ARB)?|GL_GENERATE_MIPMAP|GL_LUMINANCE'
enums+='|GL_LUMINANCE_ALPHA|GL_LUMINANCE[0-9]+(_ALPHA[0-9]+)?|GL_INTENSITY[0-9]*|GL_ALPHA[0-9]+|GL_CLAMP'
enums+='|GL_POINT_SMOOTH|GL_POINT_SPRITE|GL_LINE_STIPPLE|GL_POLYGON_STIPPLE|GL_PERSPECTIVE_CORRECTION_HINT'
enums+='|GL_SHADE_MODEL|GL_FLAT|GL_SMOOTH|GL_MODELVIEW|GL_PROJECTION|GL_(MODELVIEW|PROJECTION|TEXTURE)_MATRIX'
enums+='|GL_(MODELVIEW|PROJECTION|TEXTURE)_STACK_DEPTH|GL_MATRIX_MODE|GL_CURRENT_(COLOR|NORMAL|TEXTURE_COORDS|RASTER_[A-Z_]+)'
enums+='|GL_(VERTEX|COLOR|NORMAL|TEXTURE_COORD|INDEX|EDGE_FLAG|SECONDARY_COLOR|FOG_COORD)_ARRAY|GL_CLIENT_ACTIVE_TEXTURE'
enums+='|GL_ALL_ATTRIB_BITS|GL_CLIENT_ALL_ATTRIB_BITS|GL_CLIENT_(PIXEL_STORE|VERTEX_ARRAY)_BIT|GL_[A-Z_]+_ATTRIB_BIT'
enums+='|GL_ACCUM(_[A-Z_]+)?|GL_AUX[0-3]|GL_COMPILE(_AND_EXECUTE)?|GL_MAX_TEXTURE_UNITS|GL_MAX_LIST_NESTING'
enums+='|GL_(RED|GREEN|BLUE|ALPHA|DEPTH)_(SCALE|BIAS)|GL_MAP_COLOR|GL_INDEX_(SHIFT|OFFSET)|GL_ZOOM_[XY]'
# Code only: a comment may name what the program no longer does.
code='^([^/]|/[^/])*'
broken=0
flag_matches "$code(\b|ext::)($calls)[[:space:]]*\(" "a GL call a core profile lacks"
flag_matches "$code\b($enums)\b" "a GL constant a core profile lacks"

if ((broken)); then
    echo "core profile: calls or constants only a compatibility profile has (see above)"
    exit 1
fi
echo "core profile: no GL call or constant that a 3.3 core profile lacks"
