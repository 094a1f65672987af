/*
 * Keeps the signatures of the GL calls in one list macro, which is expanded with a different X for
 * each purpose: here into declarations, in gl_entry_points.cpp into the slots with their resolvers
 * and into the name comparison of isResolved. The parameter list gives a slot its type, and the
 * argument list lets the resolver pass on the values of the first call, so both must name the same
 * things in the same order. A context has to be current when a name is first called, because the
 * driver is asked for the address at that moment.
 */
#pragma once
// The table of GL entry points beyond OpenGL 1.1. Each slot starts out pointing to its own
// resolver: the first call looks the name up in the driver, stores the address and forwards
// the call. When the driver does not know the name nothing is called, the slot keeps its
// resolver (so a later call tries again) and the call yields 0: false, null or nothing. In a
// page, whose GL is the browser's WebGL 2 only, the first such call of each name says so on
// stderr.
//
// Callers write ext::glActiveTextureARB(GL_TEXTURE0_ARB) and so on.

#include <GL/gl.h>
#include <GL/glext.h>

// One line per entry point: result type, name, parameter list, argument list.
// Add a line here for every new entry point the program calls.
#define ZENTHAR_GL_ENTRY_POINTS(X)                                                                       \
    /* texture units */                                                                                  \
    X(void, glActiveTextureARB, (GLenum texture), (texture))                                             \
    X(void, glClientActiveTextureARB, (GLenum texture), (texture))                                       \
    X(void, glActiveTexture, (GLenum texture), (texture))                                                \
    X(void, glClientActiveTexture, (GLenum texture), (texture))                                          \
    X(void, glMultiTexCoord2fARB, (GLenum target, GLfloat s, GLfloat t), (target, s, t))                 \
    /* vertex arrays */                                                                                  \
    X(void, glMultiDrawArrays, (GLenum mode, const GLint* first, const GLsizei* count, GLsizei drawcount), \
      (mode, first, count, drawcount))                                                                   \
    /* framebuffer objects */                                                                            \
    X(GLboolean, glIsFramebuffer, (GLuint framebuffer), (framebuffer))                                   \
    X(void, glGenFramebuffers, (GLsizei n, GLuint* framebuffers), (n, framebuffers))                     \
    X(void, glDeleteFramebuffers, (GLsizei n, const GLuint* framebuffers), (n, framebuffers))            \
    X(void, glBindFramebuffer, (GLenum target, GLuint framebuffer), (target, framebuffer))               \
    X(GLenum, glCheckFramebufferStatus, (GLenum target), (target))                                       \
    X(void, glFramebufferTexture2D, (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, \
                                     GLint level),                                                       \
      (target, attachment, textarget, texture, level))                                                   \
    X(void, glFramebufferRenderbuffer, (GLenum target, GLenum attachment, GLenum renderbuffertarget,     \
                                        GLuint renderbuffer),                                            \
      (target, attachment, renderbuffertarget, renderbuffer))                                            \
    X(void, glGenRenderbuffers, (GLsizei n, GLuint* renderbuffers), (n, renderbuffers))                  \
    X(void, glDeleteRenderbuffers, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers))         \
    X(void, glBindRenderbuffer, (GLenum target, GLuint renderbuffer), (target, renderbuffer))            \
    X(void, glRenderbufferStorage, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height), \
      (target, internalformat, width, height))                                                           \
    X(void, glBlitFramebuffer, (GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0,         \
                                GLint dstY0, GLint dstX1, GLint dstY1, GLbitfield mask, GLenum filter),  \
      (srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter))                            \
    X(void, glGenerateMipmap, (GLenum target), (target))                                                 \
    X(void, glDrawBuffers, (GLsizei n, const GLenum* buffers), (n, buffers))                             \
    /* queries */                                                                                        \
    X(const GLubyte*, glGetStringi, (GLenum name, GLuint index), (name, index))                          \
    /* OpenGL ES 3 forms (single-precision depth values) */                                              \
    X(void, glClearDepthf, (GLfloat depth), (depth))                                                     \
    /* sync objects */                                                                                   \
    X(GLsync, glFenceSync, (GLenum condition, GLbitfield flags), (condition, flags))                     \
    X(GLenum, glClientWaitSync, (GLsync sync, GLbitfield flags, GLuint64 timeout), (sync, flags, timeout)) \
    X(void, glDeleteSync, (GLsync sync), (sync))                                                         \
    /* GLSL shaders and programs */                                                                      \
    X(GLuint, glCreateShader, (GLenum type), (type))                                                     \
    X(void, glDeleteShader, (GLuint shader), (shader))                                                   \
    X(GLboolean, glIsShader, (GLuint shader), (shader))                                                  \
    X(void, glShaderSource, (GLuint shader, GLsizei count, const GLchar* const* string,                  \
                             const GLint* length),                                                       \
      (shader, count, string, length))                                                                   \
    X(void, glCompileShader, (GLuint shader), (shader))                                                  \
    X(void, glGetShaderiv, (GLuint shader, GLenum pname, GLint* params), (shader, pname, params))        \
    X(void, glGetShaderInfoLog, (GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* infoLog),      \
      (shader, bufSize, length, infoLog))                                                                \
    X(GLuint, glCreateProgram, (void), ())                                                               \
    X(void, glDeleteProgram, (GLuint program), (program))                                                \
    X(GLboolean, glIsProgram, (GLuint program), (program))                                               \
    X(void, glAttachShader, (GLuint program, GLuint shader), (program, shader))                          \
    X(void, glDetachShader, (GLuint program, GLuint shader), (program, shader))                          \
    X(void, glBindAttribLocation, (GLuint program, GLuint index, const GLchar* name),                    \
      (program, index, name))                                                                            \
    X(void, glLinkProgram, (GLuint program), (program))                                                  \
    X(void, glValidateProgram, (GLuint program), (program))                                              \
    X(void, glGetProgramiv, (GLuint program, GLenum pname, GLint* params), (program, pname, params))     \
    X(void, glGetProgramInfoLog, (GLuint program, GLsizei bufSize, GLsizei* length, GLchar* infoLog),    \
      (program, bufSize, length, infoLog))                                                               \
    X(void, glUseProgram, (GLuint program), (program))                                                   \
    X(GLint, glGetUniformLocation, (GLuint program, const GLchar* name), (program, name))                \
    X(void, glGetActiveUniform, (GLuint program, GLuint index, GLsizei bufSize, GLsizei* length,         \
                                 GLint* size, GLenum* type, GLchar* name),                               \
      (program, index, bufSize, length, size, type, name))                                               \
    X(GLint, glGetAttribLocation, (GLuint program, const GLchar* name), (program, name))                 \
    X(void, glUniform1i, (GLint location, GLint v0), (location, v0))                                     \
    X(void, glUniform1f, (GLint location, GLfloat v0), (location, v0))                                   \
    X(void, glUniform2f, (GLint location, GLfloat v0, GLfloat v1), (location, v0, v1))                   \
    X(void, glUniform3f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2), (location, v0, v1, v2))   \
    X(void, glUniform4f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3),               \
      (location, v0, v1, v2, v3))                                                                        \
    X(void, glUniform1fv, (GLint location, GLsizei count, const GLfloat* value), (location, count, value)) \
    X(void, glUniform2fv, (GLint location, GLsizei count, const GLfloat* value), (location, count, value)) \
    X(void, glUniform3fv, (GLint location, GLsizei count, const GLfloat* value), (location, count, value)) \
    X(void, glUniform4fv, (GLint location, GLsizei count, const GLfloat* value), (location, count, value)) \
    X(void, glUniformMatrix4fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value), \
      (location, count, transpose, value))                                                               \
    X(void, glVertexAttrib4f, (GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w),                \
      (index, x, y, z, w))                                                                               \
    X(void, glVertexAttrib4fv, (GLuint index, const GLfloat* v), (index, v))                             \
    /* buffer objects and vertex arrays */                                                               \
    X(void, glGenBuffers, (GLsizei n, GLuint* buffers), (n, buffers))                                    \
    X(void, glBindBuffer, (GLenum target, GLuint buffer), (target, buffer))                              \
    X(void, glBufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage),              \
      (target, size, data, usage))                                                                       \
    X(void, glBufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data),        \
      (target, offset, size, data))                                                                      \
    X(void, glGenVertexArrays, (GLsizei n, GLuint* arrays), (n, arrays))                                 \
    X(void, glBindVertexArray, (GLuint array), (array))                                                  \
    X(void, glEnableVertexAttribArray, (GLuint index), (index))                                          \
    X(void, glDisableVertexAttribArray, (GLuint index), (index))                                         \
    X(void, glVertexAttribPointer, (GLuint index, GLint size, GLenum type, GLboolean normalized,         \
                                    GLsizei stride, const void* pointer),                                \
      (index, size, type, normalized, stride, pointer))

namespace ext {

// Turns one line of the list into a function pointer declaration: the glActiveTexture line becomes
// extern void(APIENTRY* glActiveTexture) (GLenum texture). Without extern, each source file
// including this header would define the pointers itself and the link would fail on duplicates.
// The arguments field is not used here, but the macro must accept it because the list passes four
// fields to whatever X it is given. The parentheses around the parameter and argument lists keep
// their commas from splitting them into further macro arguments. APIENTRY carries the calling
// convention the driver's functions use, which matters on 32-bit Windows.
#define ZENTHAR_DECLARE_ENTRY_POINT(result, name, parameters, arguments) \
    extern result(APIENTRY* name) parameters;
// Expanding inside namespace ext keeps the pointers apart from functions of the same names that
// the GL headers may declare globally, so callers outside the namespace need the ext:: prefix to
// reach a slot. The slots are plain globals, not one set per context or thread: an address found
// once serves all later calls in the process. A name may stand in the list only once, since a
// repeated line would define its slot and resolver twice in gl_entry_points.cpp. A result of 0 can
// also mean that the driver lacks the call, so callers that depend on a result have to treat 0 as
// failure.
ZENTHAR_GL_ENTRY_POINTS(ZENTHAR_DECLARE_ENTRY_POINT)
#undef ZENTHAR_DECLARE_ENTRY_POINT

// True once the slot holds the driver's address (for tests and diagnostics).
bool isResolved(const char* name);

}  // namespace ext
