#pragma once
// The texture table: texture indices become slots of the render context's textureIds
// (indices from 85000 up directly, smaller ones offset by textureBase), and the kinds of
// textures the show makes itself: render textures, depth textures, uploads from memory.

struct RenderContext;

// The slot an index addresses. An index that falls outside the table resolves to a scratch
// slot that reads as 0 (no texture), so bad indices never touch memory outside the table.
unsigned int& resolveTexture(RenderContext& context, int index);

// glBindTexture(GL_TEXTURE_2D, ...) with the texture in the index's slot.
void bindTexture(RenderContext& context, int index);

// A new width x height texture in the index's slot, linear filters, from RGB (or, withAlpha,
// RGBA) bytes in tightly packed rows, whatever the unpack alignment, which it leaves as it was.
// The texture made before in the slot (with a depth texture's framebuffer) is deleted: a name
// that must live on is taken out of the slot first.
void createLinearTexture(RenderContext& context, int index, int width, int height, bool withAlpha,
                         const unsigned char* pixels);

// A new width x height RGB texture in the index's slot, linear filters, black (replacing the
// slot's texture, as createLinearTexture does).
void createRenderTexture(RenderContext& context, int index, int width, int height);
// Makes a render texture of width x height black again, as createRenderTexture made it.
void blackOutRenderTexture(RenderContext& context, int index, int width, int height);

// A new size x size depth texture (24 bits) in the index's slot, every depth 0, clamped and
// without comparison (programs sample its depths through a sampler2D), with a framebuffer that
// draws into it (depth only); one made before in the slot is deleted. The current target's
// framebuffers stay bound.
void createDepthTexture(RenderContext& context, int index, int size);

// The framebuffer of the depth texture in the index's slot; 0 when the slot holds no texture
// made by createDepthTexture (or its framebuffer could not be made).
unsigned int depthTextureFramebuffer(RenderContext& context, int index);

// The lower-left width x height pixels of the current target's read framebuffer into the
// lower-left corner of the texture, which must already be at least that large.
void copyFramebufferToTexture(unsigned int textureName, int width, int height);

// Redefines the texture whole from width x height RGB bytes.
void uploadRgbTexture(unsigned int textureName, int width, int height, const unsigned char* pixels);

// Blending, lighting, colour material, light 0 and 2D texturing off; colour opaque white.
// Used before fixed-function overlays.
void resetFlatState();
