#pragma once
// What the screen shows: a copy of the draw data of the frame last presented.
// A frame that would draw exactly that again need not be rendered or swapped.
#include <imgui.h>

#include <vector>

namespace kestrune_gui {

class ShownPicture {
public:
    // Whether `next` draws anything other than the picture on the screen: its
    // display size or scale, a draw list, a vertex, an index, a texture, a
    // clip rectangle. Always true before the first picture and after forget().
    bool differs(const ImDrawData& next) const;
    // `next` has been presented: it is now on the screen.
    void shown(const ImDrawData& next);
    // The screen no longer holds the picture (exposed, resized, restored, a
    // texture rewritten): the next frame is presented whatever it draws.
    void forget() { known_ = false; }

private:
    // One draw command as far as it decides what reaches the screen.
    struct Command {
        ImVec4 clip;
        ImTextureID texture;
        unsigned int vertex_offset, index_offset, elements;
        ImDrawCallback callback;
        void* callback_data;
        bool operator==(const Command&) const;
    };
    // Where each draw list's part of the arrays ends.
    struct ListEnd {
        int vertices, indices, commands;
        bool operator==(const ListEnd&) const = default;
    };

    bool known_ = false;
    ImVec2 display_pos_{}, display_size_{}, framebuffer_scale_{};
    std::vector<ListEnd> lists_;
    std::vector<ImDrawVert> vertices_;
    std::vector<ImDrawIdx> indices_;
    std::vector<Command> commands_;
};

}  // namespace kestrune_gui
