// The window's real per-frame code, headless, with the real worker on its own
// thread and the fake edge: however much and however fast the edge prints,
// the window learns that the edge started and, after Stop, that it stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/edge/fake_edge_setup.hpp"
#include "window/window_test_harness.hpp"
#include "worker_thread/run.hpp"

namespace {

namespace kg = kestrune_gui;
namespace wt = kestrune_gui::worker_thread;
namespace kt = kestrune_test;
using kg::Status;
using namespace std::chrono_literals;

// About the main window's frame rate: the edge outruns it as it would.
constexpr auto frame_period = 16ms;

// The window state holding its ends of both channels, the worker the other ends.
class WindowWithWorker {
public:
    WindowWithWorker()
        : gui([this] {
              auto [to_worker, from_window] = kg::channel::make_channel<wt::ToWorker>(wt::channel_capacity);
              auto [to_window, from_worker] = kg::channel::make_channel<wt::ToMain>(wt::channel_capacity);
              worker = std::thread(wt::run, std::move(from_window), std::move(to_window));
              return kg::KestruneGui(
                  kg::settings::ConnectionSettings{"sn.example:10090", "harborguild", "mudorqtel", false, ""},
                  std::move(to_worker), std::move(from_worker));
          }()) {}
    ~WindowWithWorker() {
        (void)gui.to_worker.send(wt::ToWorker::Shutdown{});
        worker.join();
    }

    // Frames at the window's pace until `done` holds or the time is up.
    bool frames_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(frame_period);
            h.frame(gui);
        }
        return true;
    }
    // A click on the side panel's button as the last frame drew it.
    bool click(const std::string& button) {
        const auto* item = h.items().find(button);
        if (!item) return false;
        const ImVec2 at = item->rect.GetCenter();
        h.frame(gui, at, true);
        std::this_thread::sleep_for(frame_period);
        h.frame(gui, at, false);
        return true;
    }

    kt::WindowHarness h;
    std::thread worker;
    kg::KestruneGui gui;
};

TEST(WindowWithWorker, StartedAndStoppedReachTheWindowWhateverTheEdgePrints) {
    struct Case {
        std::string what;
        std::string script;
    };
    const std::vector<Case> cases = {
        {"300 lines at once", "lines 300 burst line \nhang\n"},
        {"1,000 lines at once", "lines 1000 burst line \nhang\n"},
        {"100,000 lines at once", "lines 100000 burst line \nhang\n"},
        {"1,000 lines a second", "paced 1000 steady line \n"},
        {"1,000 lines at once, then 1,000 a second", "lines 1000 burst line \npaced 1000 steady line \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kt::FakeEdgeDir dir(KESTRUNE_FAKE_EDGE);
        dir.script(c.script);
        WindowWithWorker w;
        w.h.frame(w.gui);
        w.h.frame(w.gui);
        ASSERT_TRUE(w.click("Start"));
        EXPECT_TRUE(w.frames_until([&] { return w.gui.status == Status::Running; }))
            << "status " << kg::status_text(w.gui.status);
        // The lines flow in behind it.
        EXPECT_TRUE(w.frames_until([&] { return !w.gui.output_lines.empty(); }));
        if (w.gui.status != Status::Running) continue;
        w.h.frame(w.gui);
        ASSERT_TRUE(w.click("Stop"));
        EXPECT_EQ(w.gui.status, Status::StoppingN2N);
        EXPECT_TRUE(w.frames_until([&] { return w.gui.status == Status::Stopped; }))
            << "status " << kg::status_text(w.gui.status);
        EXPECT_TRUE(kt::own_children().empty());
    }
}

}  // namespace
