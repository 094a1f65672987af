#pragma once
// The GL 1.3 and 2.0 entry points the runtime calls, taken from the program's table of
// lazily resolved entry points. The one place to change if the runtime ever needs its own.

#include "platform/display/gl_entry_points.h"

namespace shading::gl {

using ext::glActiveTexture;
using ext::glAttachShader;
using ext::glCompileShader;
using ext::glCreateProgram;
using ext::glCreateShader;
using ext::glDeleteShader;
using ext::glGetProgramInfoLog;
using ext::glGetProgramiv;
using ext::glGetShaderInfoLog;
using ext::glGetShaderiv;
using ext::glGetUniformLocation;
using ext::glLinkProgram;
using ext::glShaderSource;
using ext::glUniform1fv;
using ext::glUniform1i;
using ext::glUniform2fv;
using ext::glUniform3fv;
using ext::glUniform4fv;
using ext::glUniformMatrix4fv;
using ext::glUseProgram;

}  // namespace shading::gl
