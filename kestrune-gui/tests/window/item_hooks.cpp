/*
 * Turns ImGui's item callbacks into a searchable list: adding an item appends a record, and a
 * later info call fills in the label and flags of the newest record with that id. Nothing here
 * empties the list, so both searches run from the back and meet the latest record first.
 */
#include "item_hooks.hpp"

namespace kestrune_gui {

// The pointer leads into the vector, so the next recorded item may invalidate it.
const ItemRecord* ItemRecorder::find(const std::string& label) const {
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (it->label == label) return &*it;
    return nullptr;
}

}  // namespace kestrune_gui

namespace {
kestrune_gui::ItemRecorder* recorder(ImGuiContext* ctx) {
    // TestEngine is an untyped pointer: whatever is set there must be an ItemRecorder, or null to
    // record nothing.
    return static_cast<kestrune_gui::ItemRecorder*>(ctx->TestEngine);
}
}  // namespace

void ImGuiTestEngineHook_ItemAdd(ImGuiContext* ctx, const ImRect& bb, ImGuiID id) {
    if (auto* r = recorder(ctx))
        r->items.push_back({.id = id, .rect = bb, .window = ctx->CurrentWindow ? ctx->CurrentWindow->Name : ""});
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext* ctx, ImGuiID id, const char* label, ImGuiItemStatusFlags flags) {
    auto* r = recorder(ctx);
    if (!r) return;
    for (auto it = r->items.rbegin(); it != r->items.rend(); ++it) {
        if (it->id == id) {
            it->label = label ? label : "";
            it->flags = flags;
            return;
        }
    }
}

// ImGui built with the test engine enabled refers to this function and the next, so both need a
// definition to link.
void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}

const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID) { return nullptr; }
