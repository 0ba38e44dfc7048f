#pragma once
// Runs the window's real per-frame code in an ImGui context with the real
// fonts and no display, and reads back what each frame drew: the texts from
// the draw lists (glyph by glyph, as a person would read them) and the items
// from ImGui's item hooks.
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "main/window/gui.hpp"
#include "window/item_hooks.hpp"
#include "main/fonts/window_fonts.hpp"
#include "messages/channels.hpp"

namespace kestrune_test {

// One drawn text: glyphs drawn one after another on one line.
struct DrawnText {
    std::string text;  // UTF-8; a missing glyph reads as the fallback (U+FFFD, or '?')
    ImVec2 min, max;   // the box of its glyphs
};

// The window state with both channels, the test holding the far ends.
struct GuiWithChannels {
    explicit GuiWithChannels(kestrune_gui::settings::ConnectionSettings settings = {});
    // The far ends; declared first so that they outlive the gui.
    std::optional<kestrune_gui::worker_thread::ToWorkerReceiver> commands;
    std::optional<kestrune_gui::worker_thread::ToMainSender> reports;
    kestrune_gui::KestruneGui gui;

    void report(kestrune_gui::worker_thread::ToMain message) { (void)reports->send(std::move(message)); }
    // Every command sent so far and not yet taken.
    std::vector<kestrune_gui::worker_thread::ToWorker> take_commands();
};

class WindowHarness {
public:
    explicit WindowHarness(float pixels_per_point = 1.0f, ImVec2 display = ImVec2(1024.0f, 768.0f));
    ~WindowHarness();
    WindowHarness(const WindowHarness&) = delete;
    WindowHarness& operator=(const WindowHarness&) = delete;

    // One frame of gui.update with the pointer at `mouse`, button down or up,
    // and the wheel turned by `wheel` notches (positive: up).
    void frame(kestrune_gui::KestruneGui& gui, ImVec2 mouse = ImVec2(-1.0f, -1.0f), bool down = false,
               float wheel = 0.0f);
    // One frame in which these keys were pressed, in this order.
    void press(kestrune_gui::KestruneGui& gui, std::vector<kestrune_gui::KeyPress> keys);
    // A primary click: press on one frame, release on the next, the click frame.
    void click(kestrune_gui::KestruneGui& gui, ImVec2 at);
    // Presses at `from`, moves to `to` over a few frames, releases there.
    void drag(kestrune_gui::KestruneGui& gui, ImVec2 from, ImVec2 to);

    // What the last frame drew in this top-level window and its children, in
    // reading order.
    std::vector<DrawnText> texts(const std::string& name) const;
    std::vector<std::string> text_strings(const std::string& window) const;
    // Whether the window drew a vertical line between x0 and x1 reaching from
    // y0 to y1 (geometry other than text).
    bool has_vertical_line(const std::string& name, float x0, float x1, float y0, float y1) const;
    // Whether the window or its children drew a horizontal line between y0
    // and y1 reaching from x0 to x1 (geometry other than text).
    bool has_horizontal_line(const std::string& name, float y0, float y1, float x0, float x1) const;
    // The box around every vertex of this colour that the window drew, none
    // when it drew none (geometry other than text).
    std::optional<ImRect> box_of_colour(const std::string& name, ImU32 colour) const;
    const kestrune_gui::ItemRecorder& items() const { return items_; }
    // The centre of the item with this label in the last frame; off the window when it drew none.
    ImVec2 centre_of(const std::string& item) const;
    ImGuiWindow* window(const std::string& name) const;
    bool repaint_requested() const { return repaint_requested_; }
    // Whether something moved in the last frame, as the runner's frame rate sees it.
    bool moved() const { return moved_; }
    // The text the last frame handed to the clipboard, if it did.
    const std::optional<std::string>& clipboard_text() const { return clipboard_text_; }

    // Rebuilds the whole atlas, as the runner does for a new scale.
    void rebuild_fonts();
    // Adds the glyphs the last frame asked for, as the runner does between
    // frames; their pixels go into the atlas's own copy of the texture. No
    // time limit unless one is given. True while glyphs are being filled in.
    bool add_glyphs(std::chrono::microseconds budget = std::chrono::hours(1));
    const kestrune_gui::WindowFonts& fonts() const { return fonts_; }
    float pixels_per_point() const { return pixels_per_point_; }

private:
    void index_glyphs();
    // The glyph whose quad starts at vertex i, if one does.
    const ImFontGlyph* glyph_quad_at(const ImVector<ImDrawVert>& v, int i) const;

    float pixels_per_point_;
    ImGuiContext* context_;
    kestrune_gui::WindowFonts fonts_;
    kestrune_gui::ItemRecorder items_;
    std::map<std::pair<float, float>, const ImFontGlyph*> glyph_at_uv_;
    bool repaint_requested_ = false;
    bool moved_ = false;
    std::optional<std::string> clipboard_text_;
    std::vector<kestrune_gui::KeyPress> pending_keys_;
};

// Reports the lines as the edge's output, a frame for each (a frame takes
// one report) and one more, so that all of them are shown.
void show_lines(WindowHarness& h, GuiWithChannels& g, const std::vector<std::string>& lines);

}  // namespace kestrune_test
