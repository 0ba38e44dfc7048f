/*
 * Drives the GUI through its channels and through ImGui frames that reach no screen, then reads
 * the outcome back from the vertex buffers. Each frame sets the input, runs the update between
 * NewFrame and Render, and keeps what the update left behind; the readers describe that frame
 * until the next one. Text is recognised by texture coordinates looked up in glyph_at_uv_, which
 * points into the font and so has to be indexed again after each change to the atlas. The line and
 * box readers use the same lookup to skip text.
 */
#include "window/window_test_harness.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "main/window/frame.hpp"
#include "main/window/frame_rate_policy.hpp"

namespace kestrune_test {

namespace kg = kestrune_gui;
namespace wt = kestrune_gui::worker_thread;

GuiWithChannels::GuiWithChannels(kg::settings::ConnectionSettings settings)
    : gui([&] {
          // The lambda fills `commands` and `reports` while `gui` is being initialised. That works
          // only because both are declared before `gui` and so already exist as empty optionals.
          auto [to_worker, from_window] = kg::channel::make_channel<wt::ToWorker>(wt::channel_capacity);
          auto [to_window, from_worker] = kg::channel::make_channel<wt::ToMain>(wt::channel_capacity);
          commands.emplace(std::move(from_window));
          reports.emplace(std::move(to_window));
          return kg::KestruneGui(std::move(settings), std::move(to_worker), std::move(from_worker));
      }()) {}

std::vector<wt::ToWorker> GuiWithChannels::take_commands() {
    std::vector<wt::ToWorker> out;
    for (;;) {
        // A Lagged result is passed over and reading goes on; any other result that is not a
        // command ends the loop.
        auto r = commands->try_recv();
        if (auto* c = std::get_if<wt::ToWorker>(&r))
            out.push_back(std::move(*c));
        else if (!std::holds_alternative<kg::channel::Lagged>(r))
            return out;
    }
}

WindowHarness::WindowHarness(float pixels_per_point, ImVec2 display)
    : pixels_per_point_(pixels_per_point), context_(ImGui::CreateContext()) {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = display;
    io.DeltaTime = 1.0f / 60.0f;
    // ScaleAllSizes multiplies the style in place, so it is applied once, to the fresh context's
    // default style.
    ImGui::GetStyle().ScaleAllSizes(pixels_per_point);
    // ImGui hands its item hooks the context, and this pointer leads them to the recorder. The
    // hooks are called only while TestEngineHookItems is set.
    context_->TestEngine = &items_;
    context_->TestEngineHookItems = true;
    rebuild_fonts();
}

WindowHarness::~WindowHarness() {
    // Cleared first, so that no hook can reach items_ while the context is torn down.
    context_->TestEngine = nullptr;
    ImGui::DestroyContext(context_);
}

void WindowHarness::rebuild_fonts() {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    fonts_.build(ImGui::GetIO(), pixels_per_point_);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);  // the texture, kept on this side
    index_glyphs();
}

bool WindowHarness::add_glyphs(std::chrono::microseconds budget) {
    const bool filling = fonts_.add_missing_glyphs(
        *ImGui::GetIO().Fonts,
        [](const ImFontAtlas& atlas, const kg::TexturePatch& p) {
            // Copies the patch row by row, since the atlas is wider than the patch. For a patch at
            // (10, 20) in an atlas 1024 wide, row 2 starts at pixel 22 * 1024 + 10 = 22538.
            // TexPixelsRGBA32 exists because rebuild_fonts asked for the RGBA texture.
            for (int y = 0; y < p.height; ++y)
                std::copy_n(p.rgba + y * p.width, p.width, atlas.TexPixelsRGBA32 + (p.y + y) * atlas.TexWidth + p.x);
        },
        budget);
    // New glyphs can make the font's glyph array move, which would leave the indexed pointers
    // dangling.
    index_glyphs();
    return filling;
}

// Keys each glyph by its top-left texture coordinate. Exact float keys work because ImGui copies
// these values into the vertices unchanged. Invisible glyphs such as the space draw no quad and
// are left out.
void WindowHarness::index_glyphs() {
    glyph_at_uv_.clear();
    const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    for (const ImFontGlyph& g : font->Glyphs)
        if (g.Visible) glyph_at_uv_.emplace(std::make_pair(g.U0, g.V0), &g);
}

void WindowHarness::frame(kg::KestruneGui& gui, ImVec2 mouse, bool down, float wheel) {
    ImGuiIO& io = ImGui::GetIO();
    // Input has to be in place before NewFrame, which works out hovering and clicks from it.
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    io.MouseWheel = wheel;
    items_.items.clear();
    ImGui::NewFrame();
    kg::Frame frame{
        .pixels_per_point = pixels_per_point_, .glyphs = &fonts_.requests(), .key_presses = std::move(pending_keys_)};
    // A moved-from vector has no specified content; clearing it ensures that the keys count for
    // one frame only.
    pending_keys_.clear();
    gui.update(frame);
    repaint_requested_ = frame.repaint_requested;
    moved_ = kg::something_moved(frame);
    clipboard_text_ = std::move(frame.clipboard_text);
    ImGui::Render();
}

void WindowHarness::press(kg::KestruneGui& gui, std::vector<kg::KeyPress> keys) {
    pending_keys_ = std::move(keys);
    frame(gui);
}

void WindowHarness::click(kg::KestruneGui& gui, ImVec2 at) {
    // Each frame replaces the clipboard text and the repaint and movement flags, so after a click
    // they describe the release frame.
    frame(gui, at, true);
    frame(gui, at, false);
}

void WindowHarness::drag(kg::KestruneGui& gui, ImVec2 from, ImVec2 to) {
    // The pointer rests on the start before the press. The moves then go in quarters: from x = 100
    // to 200 they pass 125, 150, 175 and 200.
    frame(gui, from, false);
    frame(gui, from, true);
    constexpr int steps = 4;
    for (int i = 1; i <= steps; ++i) {
        const float t = float(i) / steps;
        frame(gui, ImVec2(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t), true);
    }
    frame(gui, to, false);
}

ImGuiWindow* WindowHarness::window(const std::string& name) const { return ImGui::FindWindowByName(name.c_str()); }

ImVec2 WindowHarness::centre_of(const std::string& item) const {
    const auto* found = items_.find(item);
    // The same point as frame()'s default pointer, so clicking an item that was not drawn hits
    // nothing.
    return found ? found->rect.GetCenter() : ImVec2(-1.0f, -1.0f);
}

namespace {

void append_utf8(std::string& out, unsigned int c) {
    char buf[5] = {};
    ImTextCharToUtf8(buf, c);
    out += buf;
}

}  // namespace

std::vector<DrawnText> WindowHarness::texts(const std::string& name) const {
    std::vector<DrawnText> out;
    const ImGuiWindow* root = window(name);
    if (!root) return out;
    const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    const ImFontGlyph* space = font->FindGlyphNoFallback(' ');
    const float space_advance = space ? space->AdvanceX : font->FontSize / 3.0f;

    for (const ImGuiWindow* w : context_->Windows) {
        // Children have draw lists of their own but share the root. Inactive or hidden windows are
        // skipped because their lists may still hold an earlier frame.
        if (w->RootWindow != root || !w->Active || w->Hidden) continue;
        const ImVector<ImDrawVert>& v = w->DrawList->VtxBuffer;
        bool in_run = false;
        float pen_x = 0.0f, pen_y = 0.0f;
        for (int i = 0; i + 3 < v.Size;) {
            const ImFontGlyph* g = glyph_quad_at(v, i);
            if (!g) {
                in_run = false;
                ++i;
                continue;
            }
            // Taking off the glyph's own offset gives the pen position, which is the same height
            // for tall and low letters of one line.
            const float x = v[i].pos.x - g->X0, y = v[i].pos.y - g->Y0;
            const float gap = x - pen_x;
            // Spaces leave no vertices, only a gap. With a space 4 wide, a gap of 8 becomes two
            // spaces, and one of 32 or more starts a new text.
            const bool same_run = in_run && std::fabs(y - pen_y) < 0.5f && gap > -0.5f && gap < 8.0f * space_advance;
            if (!same_run) {
                out.push_back(DrawnText{"", v[i].pos, v[i + 2].pos});
            } else {
                for (int s = int(std::lround(gap / space_advance)); s > 0; --s) out.back().text += ' ';
            }
            DrawnText& run = out.back();
            append_utf8(run.text, g->Codepoint);
            run.min = ImVec2(std::min(run.min.x, v[i].pos.x), std::min(run.min.y, v[i].pos.y));
            run.max = ImVec2(std::max(run.max.x, v[i + 2].pos.x), std::max(run.max.y, v[i + 2].pos.y));
            pen_x = x + g->AdvanceX;
            pen_y = y;
            in_run = true;
            i += 4;
        }
    }
    // In reading order, as a person sees them: rows from the top, each from the left.
    std::stable_sort(out.begin(), out.end(), [](const DrawnText& a, const DrawnText& b) {
        // Tops are those of the glyphs, so a text of low letters starts further down than one with
        // capitals. Half the font size absorbs that.
        const float row = ImGui::GetFontSize() / 2;
        if (std::fabs(a.min.y - b.min.y) > row) return a.min.y < b.min.y;
        return a.min.x < b.min.x;
    });
    return out;
}

bool WindowHarness::has_vertical_line(const std::string& name, float x0, float x1, float y0, float y1) const {
    const ImGuiWindow* w = window(name);
    if (!w) return false;
    float top = 1e9f, bottom = -1e9f;
    const ImVector<ImDrawVert>& v = w->DrawList->VtxBuffer;
    for (int i = 0; i < v.Size;) {
        if (glyph_quad_at(v, i)) {
            i += 4;
            continue;
        }
        // Gathers the vertical extent of all vertices in the band. With none there, the starting
        // values make the result false.
        if (v[i].pos.x >= x0 && v[i].pos.x <= x1) {
            top = std::min(top, v[i].pos.y);
            bottom = std::max(bottom, v[i].pos.y);
        }
        ++i;
    }
    return top <= y0 && bottom >= y1;
}

bool WindowHarness::has_horizontal_line(const std::string& name, float y0, float y1, float x0, float x1) const {
    const ImGuiWindow* root = window(name);
    if (!root) return false;
    for (const ImGuiWindow* w : context_->Windows) {
        if (w->RootWindow != root || !w->Active || w->Hidden) continue;
        // Started anew for each window, so that pieces from two windows do not add up to one line.
        float left = 1e9f, right = -1e9f;
        const ImVector<ImDrawVert>& v = w->DrawList->VtxBuffer;
        for (int i = 0; i < v.Size;) {
            if (glyph_quad_at(v, i)) {
                i += 4;
                continue;
            }
            // Anti-aliased shapes have a fringe of fully transparent vertices beyond their visible
            // edge, which must not count as drawn.
            if (v[i].pos.y >= y0 && v[i].pos.y <= y1 && (v[i].col >> IM_COL32_A_SHIFT) != 0) {
                left = std::min(left, v[i].pos.x);
                right = std::max(right, v[i].pos.x);
            }
            ++i;
        }
        if (left <= x0 && right >= x1) return true;
    }
    return false;
}

std::optional<ImRect> WindowHarness::box_of_colour(const std::string& name, ImU32 colour) const {
    const ImGuiWindow* w = window(name);
    if (!w) return std::nullopt;
    std::optional<ImRect> box;
    const ImVector<ImDrawVert>& v = w->DrawList->VtxBuffer;
    for (int i = 0; i < v.Size;) {
        if (glyph_quad_at(v, i)) {
            i += 4;
            continue;
        }
        if (v[i].col == colour) {
            // Starts at the first match, as a default ImRect would pull the origin into the box.
            if (!box) box = ImRect(v[i].pos, v[i].pos);
            box->Add(v[i].pos);
        }
        ++i;
    }
    return box;
}

const ImFontGlyph* WindowHarness::glyph_quad_at(const ImVector<ImDrawVert>& v, int i) const {
    if (i + 3 >= v.Size) return nullptr;
    const auto it = glyph_at_uv_.find({v[i].uv.x, v[i].uv.y});
    if (it == glyph_at_uv_.end()) return nullptr;
    const ImFontGlyph* g = it->second;
    // The first corner alone is not proof, so the other three must follow clockwise: top right,
    // bottom right, bottom left. Plain shapes repeat a single texture coordinate and fail here.
    const bool quad = v[i + 1].uv.x == g->U1 && v[i + 1].uv.y == g->V0 && v[i + 2].uv.x == g->U1 &&
                      v[i + 2].uv.y == g->V1 && v[i + 3].uv.x == g->U0 && v[i + 3].uv.y == g->V1;
    return quad ? g : nullptr;
}

std::vector<std::string> WindowHarness::text_strings(const std::string& window) const {
    std::vector<std::string> out;
    for (auto& t : texts(window)) out.push_back(t.text);
    return out;
}

void show_lines(WindowHarness& h, GuiWithChannels& g, const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
        // Alternating reports and frames keeps the bounded channel from filling up, however long
        // the list is.
        g.report(kestrune_gui::worker_thread::ToMain::OutputLine{line});
        h.frame(g.gui);
    }
    h.frame(g.gui);
}

}  // namespace kestrune_test
