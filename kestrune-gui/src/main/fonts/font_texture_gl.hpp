#pragma once
// Glyph pixels into the atlas's texture on the GPU, for the runner: OpenGL
// 1.1 calls, which every OpenGL library exports.
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cstdint>

#include "main/fonts/window_fonts.hpp"

namespace kestrune_gui {

inline void write_font_texture(const ImFontAtlas& atlas, const TexturePatch& patch) {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::intptr_t>(atlas.TexID)));
    glTexSubImage2D(GL_TEXTURE_2D, 0, patch.x, patch.y, patch.width, patch.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    patch.rgba);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

}  // namespace kestrune_gui
