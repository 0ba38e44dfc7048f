/*
 * Keeps a copy of the last shown ImGui draw data and tells whether the next differs from it. The
 * copy is made by shown, which joins the draw lists into one array each of vertices, indices and
 * commands, with the running totals after each list in lists_. Against these, differs compares the
 * new data and stops at the first difference, leaving the copy as it was. Until shown has run
 * once, everything differs.
 */
#include "main/window/shown_picture.hpp"

#include <cstring>

namespace kestrune_gui {

namespace {

// Vertices are compared as bytes: the layout has no padding to differ in.
static_assert(sizeof(ImDrawVert) == 2 * sizeof(ImVec2) + sizeof(ImU32));

bool same(ImVec2 a, ImVec2 b) { return a.x == b.x && a.y == b.y; }
bool same(const ImVec4& a, const ImVec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// The caller must make sure that stored holds at least now.Size elements. An empty ImVector may
// have a null Data, which memcmp must not be given, so it counts as equal first.
template <typename T>
bool same_bytes(const T* stored, const ImVector<T>& now) {
    return now.Size == 0 || std::memcmp(stored, now.Data, sizeof(T) * static_cast<std::size_t>(now.Size)) == 0;
}

}  // namespace

// Textures and callback data are compared by id and pointer only; a change in what they refer to
// is not seen here.
bool ShownPicture::Command::operator==(const Command& o) const {
    return same(clip, o.clip) && texture == o.texture && vertex_offset == o.vertex_offset &&
           index_offset == o.index_offset && elements == o.elements && callback == o.callback &&
           callback_data == o.callback_data;
}

bool ShownPicture::differs(const ImDrawData& next) const {
    // The equal list count checked here keeps the index into lists_ below in range.
    if (!known_ || !same(next.DisplayPos, display_pos_) || !same(next.DisplaySize, display_size_) ||
        !same(next.FramebufferScale, framebuffer_scale_) || next.CmdListsCount != static_cast<int>(lists_.size()))
        return true;
    // Where the current list begins in the joined arrays. Lists of 100 and 40 vertices are stored
    // with the ends 100 and 140, so the second is compared from 100 on.
    ListEnd start{0, 0, 0};
    for (int l = 0; l < next.CmdListsCount; ++l) {
        const ImDrawList& list = *next.CmdLists[l];
        const ListEnd end{start.vertices + list.VtxBuffer.Size, start.indices + list.IdxBuffer.Size,
                          start.commands + list.CmdBuffer.Size};
        // With equal starts, equal ends mean equal sizes. This must come before the comparisons
        // below, which read the stored arrays by the new list's sizes.
        if (!(end == lists_[static_cast<std::size_t>(l)])) return true;
        // The commands first: they are few, and most changes show in them.
        for (int c = 0; c < list.CmdBuffer.Size; ++c) {
            const ImDrawCmd& cmd = list.CmdBuffer[c];
            const Command now{cmd.ClipRect,  cmd.TextureId,    cmd.VtxOffset,       cmd.IdxOffset,
                              cmd.ElemCount, cmd.UserCallback, cmd.UserCallbackData};
            if (!(now == commands_[static_cast<std::size_t>(start.commands + c)])) return true;
        }
        if (!same_bytes(vertices_.data() + start.vertices, list.VtxBuffer)) return true;
        if (!same_bytes(indices_.data() + start.indices, list.IdxBuffer)) return true;
        start = end;
    }
    return false;
}

// Copies the contents, not the pointers, because ImGui reuses its draw lists' buffers for the next
// frame.
void ShownPicture::shown(const ImDrawData& next) {
    display_pos_ = next.DisplayPos;
    display_size_ = next.DisplaySize;
    framebuffer_scale_ = next.FramebufferScale;
    lists_.clear();
    vertices_.clear();
    indices_.clear();
    commands_.clear();
    for (int l = 0; l < next.CmdListsCount; ++l) {
        const ImDrawList& list = *next.CmdLists[l];
        vertices_.insert(vertices_.end(), list.VtxBuffer.begin(), list.VtxBuffer.end());
        indices_.insert(indices_.end(), list.IdxBuffer.begin(), list.IdxBuffer.end());
        for (const ImDrawCmd& cmd : list.CmdBuffer)
            commands_.push_back({cmd.ClipRect, cmd.TextureId, cmd.VtxOffset, cmd.IdxOffset, cmd.ElemCount,
                                 cmd.UserCallback, cmd.UserCallbackData});
        // Taken after the three appends, so the totals are this list's end and the next one's
        // start.
        lists_.push_back({static_cast<int>(vertices_.size()), static_cast<int>(indices_.size()),
                          static_cast<int>(commands_.size())});
    }
    known_ = true;
}

}  // namespace kestrune_gui
