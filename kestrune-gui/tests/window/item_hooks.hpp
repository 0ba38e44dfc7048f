#pragma once
// ImGui's item hooks (built with IMGUI_ENABLE_TEST_ENGINE) record into an
// ItemRecorder while one is set as the context's TestEngine and
// TestEngineHookItems is on. Off, they cost ImGui one test per item.
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

namespace kestrune_gui {

struct ItemRecord {
    ImGuiID id = 0;
    ImRect rect;
    std::string window;  // the window the item was added to
    std::string label;   // for items that report one (buttons)
    ImGuiItemStatusFlags flags = 0;
};

struct ItemRecorder {
    std::vector<ItemRecord> items;
    // The last item with this label, if any.
    const ItemRecord* find(const std::string& label) const;
};

}  // namespace kestrune_gui
