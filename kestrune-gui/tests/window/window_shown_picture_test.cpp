// A frame is presented only when its picture differs from the one on the
// screen: which changes of the draw data count, and how the main window's
// frames at rest draw the same picture until something on it changes.
#include <gtest/gtest.h>

#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

#include "main/window/copy_output.hpp"
#include "main/window/shown_picture.hpp"
#include "window/window_test_harness.hpp"

namespace {

namespace kg = kestrune_gui;
namespace wt = kestrune_gui::worker_thread;
using kestrune_test::GuiWithChannels;
using kestrune_test::WindowHarness;

// A bare ImGui context with the built-in font; each frame draws what it is given.
class Frames {
public:
    // CreateContext makes the new context current only when there is none, and the ImGui calls
    // below work on the current one, so two Frames must not be alive at once.
    Frames() : context_(ImGui::CreateContext()) {
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DeltaTime = 1.0f / 60.0f;
        io.Fonts->AddFontDefault();
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        // This call builds the atlas, without which NewFrame asserts. The pixels themselves go
        // unused, because nothing is rendered to a screen.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~Frames() { ImGui::DestroyContext(context_); }
    Frames(const Frames&) = delete;
    Frames& operator=(const Frames&) = delete;

    // The result belongs to the context and the next frame's Render fills it anew, so read it
    // before calling this again.
    const ImDrawData& frame(const std::function<void()>& draw, ImVec2 display = ImVec2(640.0f, 480.0f),
                            ImVec2 scale = ImVec2(1.0f, 1.0f)) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = display;
        io.DisplayFramebufferScale = scale;
        ImGui::NewFrame();
        draw();
        ImGui::Render();
        return *ImGui::GetDrawData();
    }

private:
    ImGuiContext* context_;
};

void text_window(const char* text, ImVec2 at = ImVec2(10.0f, 10.0f)) {
    // Position and size are set on every frame, so that two frames differ only by the text or by
    // `at`.
    ImGui::SetNextWindowPos(at);
    ImGui::SetNextWindowSize(ImVec2(200.0f, 100.0f));
    ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::TextUnformatted(text);
    ImGui::End();
}

// Two triangles over the same four corners, indexed in the given order.
void quad(ImTextureID texture, ImVec4 clip, const ImDrawIdx (&order)[6], ImU32 colour = 0xFFFFFFFF) {
    ImDrawList* list = ImGui::GetForegroundDrawList();
    list->PushClipRect(ImVec2(clip.x, clip.y), ImVec2(clip.z, clip.w));
    list->PushTextureID(texture);
    list->PrimReserve(6, 4);
    // Indices count from the start of the list, so they are shifted by the vertices already in it:
    // with 4 present, 0 1 2 0 2 3 becomes 4 5 6 4 6 7. The base is read here because PrimWriteVtx
    // moves the counter on.
    const ImDrawIdx base = static_cast<ImDrawIdx>(list->_VtxCurrentIdx);
    for (const ImDrawIdx i : order) list->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
    list->PrimWriteVtx(ImVec2(20, 20), ImVec2(0, 0), colour);
    list->PrimWriteVtx(ImVec2(60, 20), ImVec2(1, 0), colour);
    list->PrimWriteVtx(ImVec2(60, 60), ImVec2(1, 1), colour);
    list->PrimWriteVtx(ImVec2(20, 60), ImVec2(0, 1), colour);
    list->PopTextureID();
    list->PopClipRect();
}

constexpr ImDrawIdx in_order[6] = {0, 1, 2, 0, 2, 3};
// The same two triangles in swapped order: the vertices and the covered area stay as they were,
// and only the index buffer differs.
constexpr ImDrawIdx other_order[6] = {0, 2, 3, 0, 1, 2};
// The quad ends at x = 60, well inside narrow's 320, so the clip rectangle changes without cutting
// off any of it.
const ImVec4 wide(0, 0, 640, 480), narrow(0, 0, 320, 480);
// Nothing renders with these textures, so the numbers need only be distinct and are not followed
// as pointers.
ImTextureID texture(int n) { return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(n)); }

TEST(ShownPicture, DiffersOnlyWhereTheDrawDataDoes) {
    struct Case {
        std::string what;
        std::function<void()> shown, next;
        bool differs;
        // These two apply to the next frame alone. Their defaults equal those of frame(), so a
        // case that leaves them out changes only what is drawn.
        ImVec2 next_display = ImVec2(640.0f, 480.0f);
        ImVec2 next_scale = ImVec2(1.0f, 1.0f);
    };
    // "0.1.0" and "0.1.1" both give five glyph quads, so the vertex and index counts are equal
    // there and only the contents tell the two apart.
    const std::vector<Case> cases = {
        {"the same text", [] { text_window("0.1.0"); }, [] { text_window("0.1.0"); }, false},
        {"nothing, twice", [] {}, [] {}, false},
        {"the same triangles", [] { quad(texture(1), wide, in_order); }, [] { quad(texture(1), wide, in_order); },
         false},
        {"another text of the same length", [] { text_window("0.1.0"); }, [] { text_window("0.1.1"); }, true},
        {"the text moved", [] { text_window("0.1.0"); }, [] { text_window("0.1.0", ImVec2(11.0f, 10.0f)); }, true},
        {"a window fewer",
         [] {
             text_window("0.1.0");
             // A window that is not submitted is absent from that frame's draw data, so the next
             // frame has one draw list fewer.
             ImGui::Begin("second", nullptr, ImGuiWindowFlags_NoSavedSettings);
             ImGui::End();
         },
         [] { text_window("0.1.0"); }, true},
        {"another colour", [] { quad(texture(1), wide, in_order); },
         [] { quad(texture(1), wide, in_order, 0xFF00FFFF); }, true},
        {"the same vertices indexed in another order", [] { quad(texture(1), wide, in_order); },
         [] { quad(texture(1), wide, other_order); }, true},
        {"another texture", [] { quad(texture(1), wide, in_order); }, [] { quad(texture(2), wide, in_order); }, true},
        {"another clip rectangle", [] { quad(texture(1), wide, in_order); }, [] { quad(texture(1), narrow, in_order); },
         true},
        {"another display size", [] { text_window("0.1.0"); }, [] { text_window("0.1.0"); }, true,
         ImVec2(641.0f, 480.0f)},
        {"another framebuffer scale", [] { text_window("0.1.0"); }, [] { text_window("0.1.0"); }, true,
         ImVec2(640.0f, 480.0f), ImVec2(2.0f, 2.0f)},
    };
    for (const auto& c : cases) {
        Frames frames;
        kg::ShownPicture picture;
        frames.frame(c.shown);  // new windows settle in their first frame
        const ImDrawData& first = frames.frame(c.shown);
        EXPECT_TRUE(picture.differs(first)) << c.what << ": nothing shown yet";
        picture.shown(first);
        EXPECT_FALSE(picture.differs(first)) << c.what << ": just shown";
        // This frame overwrites the data that `first` refers to, so a picture that kept only the
        // pointer would compare the new data with itself.
        EXPECT_EQ(picture.differs(frames.frame(c.next, c.next_display, c.next_scale)), c.differs) << c.what;
        // Where no difference is expected, the line above got false for this same draw data, so it
        // is forget() that turns the answer to true.
        picture.forget();
        EXPECT_TRUE(picture.differs(*ImGui::GetDrawData())) << c.what << ": forgotten";
    }
}

// The main window's frames with nothing new draw the picture on the screen
// again; a report, the pointer on a button and the end of the "copied"
// notice change it; a view of the edge that shows the same texts does not.
TEST(ShownPicture, TheMainWindowDrawsTheSamePictureUntilSomethingOnItChanges) {
    WindowHarness h;
    GuiWithChannels g;
    kg::ShownPicture picture;
    const ImVec2 away(600.0f, 300.0f);
    // Presents the last frame if it differs; tells whether it did.
    const auto presented = [&] {
        const ImDrawData& drawn = *ImGui::GetDrawData();
        if (!picture.differs(drawn)) return false;
        picture.shown(drawn);
        return true;
    };
    const auto frames_presented = [&](int frames, ImVec2 at) {
        int n = 0;
        for (int i = 0; i < frames; ++i) {
            h.frame(g.gui, at);
            n += presented() ? 1 : 0;
        }
        return n;
    };
    // How many of the first frames differ is left open, as windows may need more than one to
    // settle. The 30 after them, half a second at 1/60 each, must all draw the same.
    EXPECT_GE(frames_presented(3, away), 1) << "the first frames";
    EXPECT_EQ(frames_presented(30, away), 0) << "nothing new";

    g.report(wt::ToMain::OutputLine{"first line"});
    EXPECT_GE(frames_presented(1, away), 1) << "a line taken";
    EXPECT_EQ(frames_presented(30, away), 0) << "after the line";

    g.report(wt::ToMain::N2NStarted{});
    EXPECT_EQ(frames_presented(1, away), 1) << "the status changed";
    wt::EdgeView view;
    view.answering = true;
    view.supernode_connected = true;
    view.packets_sent = 7;
    g.report(wt::ToMain::EdgeView{view});
    EXPECT_EQ(frames_presented(1, away), 1) << "the first view";
    EXPECT_EQ(frames_presented(30, away), 0) << "after the view";
    // The report is new but the texts drawn from it are not: the drawing decides, not the message.
    g.report(wt::ToMain::EdgeView{view});
    EXPECT_EQ(frames_presented(30, away), 0) << "the same view again";
    view.packets_sent = 8;
    g.report(wt::ToMain::EdgeView{view});
    EXPECT_EQ(frames_presented(1, away), 1) << "a view with a new count";

    EXPECT_EQ(frames_presented(10, ImVec2(610.0f, 310.0f)), 0) << "the pointer moved over nothing";
    const auto* stop = h.items().find("Stop");
    ASSERT_NE(stop, nullptr);
    EXPECT_GE(frames_presented(1, stop->rect.GetCenter()), 1) << "the pointer on Stop: hovered";
    EXPECT_EQ(frames_presented(10, stop->rect.GetCenter()), 0) << "still on Stop";
    EXPECT_GE(frames_presented(1, away), 1) << "off Stop again";

    // "copied" shows for a while after a click, then goes: both show.
    const auto* copy = h.items().find("Copy output");
    ASSERT_NE(copy, nullptr);
    const ImVec2 on_copy = copy->rect.GetCenter();
    // Neither this frame nor the click's first one is presented, so presented() below compares
    // with the picture from before the pointer came, and makes the click's last frame the new
    // baseline.
    h.frame(g.gui, on_copy);
    h.click(g.gui, on_copy);
    ASSERT_TRUE(g.gui.shows_copied(ImGui::GetTime()));
    EXPECT_TRUE(presented()) << "the notice shown";
    // ImGui's clock moves by DeltaTime each frame, so the notice's time converts to frames: 2
    // seconds would give about 120. Stopping 3 frames short and then running 6 straddles the end
    // and absorbs rounding. The pointer stays put, so that hovering adds no change of its own.
    const int notice_frames = int(kg::copied_notice_seconds / ImGui::GetIO().DeltaTime);
    EXPECT_EQ(frames_presented(notice_frames - 3, on_copy), 0) << "while the notice shows";
    EXPECT_EQ(frames_presented(6, on_copy), 1) << "the notice gone";
    EXPECT_FALSE(g.gui.shows_copied(ImGui::GetTime()));
}

}  // namespace
