// The font atlas under outside text: the window's real state, drawing, fonts
// and runner take 400 edge lines of CJK text at an edge's pace, each line
// with characters not seen before, against the same window taking 400 lines
// of Latin text. Figures: the longest frame while the lines arrive, the atlas
// afterwards, and the peak memory against the idle window's. Each run is a
// fresh process (this program again, with --session) under one private Xvfb;
// runs alternate between the two texts.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/app_process.hpp"
#include "main/window/frame.hpp"
#include "main/window/gui.hpp"
#include "main/native/runner.hpp"
#include "options.hpp"
#include "proc_stats.hpp"
#include "report.hpp"
#include "messages/channels.hpp"
#include "fixtures/display/xvfb_session.hpp"

namespace kb = kestrune_bench;
namespace kg = kestrune_gui;
namespace kt = kestrune_test;
namespace wt = kestrune_gui::worker_thread;
namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

namespace {

constexpr double kib_per_mib = 1024.0;
// The range includes both ends, hence the + 1: 20992 code points. The default 400 lines of 53
// characters ask for 21200, so the last 208 start again from the first.
constexpr char32_t cjk_first = 0x4E00, cjk_count = 0x9FFF - 0x4E00 + 1;
constexpr int chars_per_line = 53;

struct Settings {
    long lines = 400;
    double lines_per_second = 100;
    double warmup_s = 1.0;
    double settle_s = 2.0;
};

// The values are matched to the fields of Settings by position, so a change in the order there
// must be made here too.
Settings settings_from(const kb::Options& o) {
    return {o.number("lines", 400), o.real("rate", 100), o.real("warmup-s", 1.0), o.real("settle-s", 2.0)};
}

// Line `i` as an edge prints it: a time, a source position and the text;
// CJK lines walk through the unified ideographs, 53 new ones a line.
std::string edge_line(long i, bool cjk) {
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "12/Mar/2024 10:%02ld:%02ld [edge_utils.c:2417] ", i / 60 % 60, i % 60);
    std::string line = prefix;
    for (int k = 0; k < chars_per_line; ++k) {
        if (!cjk) {
            // Each line starts one letter further on. With 53 characters the first line already
            // holds all 26 letters, so later Latin lines need no new glyphs.
            line += char('a' + (i + k) % 26);
            continue;
        }
        char utf8[5] = {};
        ImTextCharToUtf8(utf8, cjk_first + char32_t(i * chars_per_line + k) % cjk_count);
        line += utf8;
    }
    return line;
}

struct AtlasSize {
    int glyphs = 0;
    int width = 0, height = 0;
};

// Needs a live ImGui context, so it is called only from within a frame. Glyphs are added up over
// the fonts, and a character present in two fonts counts twice.
AtlasSize atlas_now() {
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    AtlasSize a{0, atlas.TexWidth, atlas.TexHeight};
    for (const ImFont* font : atlas.Fonts) a.glyphs += font->Glyphs.Size;
    return a;
}

double ms(clock_type::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One window taking the lines; prints its figures as "name value" lines.
class Session {
public:
    // The lambda that builds gui_ also fills commands_ and reports_ with the far ends of the two
    // channels. They are kept so that the window's channels stay open without a worker; the lines
    // themselves go straight to gui_.apply.
    Session(const Settings& s, bool cjk)
        : settings_(s), cjk_(cjk), gui_([this] {
              auto [to_worker, from_window] = kg::channel::make_channel<wt::ToWorker>(wt::channel_capacity);
              auto [to_window, from_worker] = kg::channel::make_channel<wt::ToMain>(wt::channel_capacity);
              commands_.emplace(std::move(from_window));
              reports_.emplace(std::move(to_window));
              return kg::KestruneGui({}, std::move(to_worker), std::move(from_worker));
          }()) {}

    int run() {
        const kg::WindowSystem system;
        // Taken before the window exists, so the warm-up time includes creating it.
        started_ = clock_type::now();
        const auto error = kg::run_window(system, {
                                                      .title = "Kestrune glyph bench",
                                                      .update = [this](kg::Frame& f) { frame(f); },
                                                      .on_exit = [] {},
                                                  });
        if (error) {
            std::fprintf(stderr, "%s\n", error->c_str());
            return 1;
        }
        // A window closed before the report was printed counts as a failed session.
        return finished_ ? 0 : 1;
    }

private:
    // The phases advance in this order and never go back; frame() makes at most one step per call.
    enum class Phase { Warmup, Feeding, Settling, Done };

    // Called once per frame: it first measures the time since the previous call, then feeds lines
    // or changes phase, then lets the real window draw. The cost of lines applied in one frame
    // therefore shows up in the interval measured at the next.
    void frame(kg::Frame& f) {
        const auto now = clock_type::now();
        if (phase_ == Phase::Feeding || phase_ == Phase::Settling) {
            const double interval = ms(now - last_frame_);
            longest_ms_ = std::max(longest_ms_, interval);
            if (interval > 50.0) ++frames_over_50ms_;
            ++frames_;
            // Sampled every frame, since an atlas that grows and is later rebuilt smaller would
            // not show its largest size at the end.
            const AtlasSize a = atlas_now();
            most_glyphs_ = std::max(most_glyphs_, a.glyphs);
            largest_texture_ = std::max(largest_texture_, double(a.width) * a.height);
        }
        // Set in the warm-up as well, so the first measured interval starts at the frame that
        // ended the warm-up and not at the clock's epoch.
        last_frame_ = now;
        switch (phase_) {
            case Phase::Warmup:
                if (now - started_ >= seconds(settings_.warmup_s)) {
                    // Must be read before the first line is applied: the high-water mark cannot go
                    // back down, so a later reading would already include the flood.
                    idle_peak_kib_ = kb::status_kib(::getpid(), "VmHWM").value_or(0);
                    at_start_ = atlas_now();
                    fed_from_ = now;
                    phase_ = Phase::Feeding;
                }
                break;
            case Phase::Feeding: {
                // The number of lines that should have arrived by now, from elapsed time and not
                // from frames: 250 ms at 100 lines a second gives 26. After a slow frame the loop
                // below catches up in one go, and the total never exceeds the setting.
                const long due = std::min<long>(settings_.lines,
                                                long(ms(now - fed_from_) / 1000.0 * settings_.lines_per_second) + 1);
                for (; sent_ < due; ++sent_) gui_.apply(wt::ToMain::OutputLine{edge_line(sent_, cjk_)});
                if (sent_ == settings_.lines) {
                    // Frames are still measured while settling, so work caused by the last lines
                    // is not lost.
                    settled_from_ = now;
                    phase_ = Phase::Settling;
                }
                break;
            }
            case Phase::Settling:
                if (now - settled_from_ >= seconds(settings_.settle_s)) {
                    // Reported before the window is asked to close, while the ImGui context and
                    // its atlas still exist. The current frame is still drawn after this, and Done
                    // keeps any further one from being measured or reported again.
                    report();
                    phase_ = Phase::Done;
                    glfwSetWindowShouldClose(glfwGetCurrentContext(), GLFW_TRUE);
                }
                break;
            case Phase::Done: break;
        }
        gui_.update(f);
    }

    // Prints names without spaces, each followed by one number, because run_child reads them back
    // as such pairs. The names are also the keys main looks up, so renaming one here means
    // renaming it there.
    void report() {
        const AtlasSize end = atlas_now();
        const long peak = kb::status_kib(::getpid(), "VmHWM").value_or(0);
        std::printf("longest_frame_ms %.3f\n", longest_ms_);
        std::printf("frames %ld\n", frames_);
        std::printf("frames_over_50ms %ld\n", frames_over_50ms_);
        std::printf("start_glyphs %d\nstart_texture_pixels %.0f\n", at_start_.glyphs,
                    double(at_start_.width) * at_start_.height);
        std::printf("end_glyphs %d\nend_width %d\nend_height %d\n", end.glyphs, end.width, end.height);
        std::printf("most_glyphs %d\nlargest_texture_pixels %.0f\n", most_glyphs_, largest_texture_);
        std::printf("idle_peak_kib %ld\npeak_kib %ld\n", idle_peak_kib_, peak);
        std::fflush(stdout);
        finished_ = true;
    }

    // The clock counts in whole ticks, and a duration in fractional seconds does not convert to
    // that implicitly.
    static clock_type::duration seconds(double s) {
        return std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(s));
    }

    Settings settings_;
    bool cjk_;
    // Both must stay declared before gui_: its initialiser fills them, so they have to be
    // constructed by then. They are also destroyed after it.
    std::optional<wt::ToWorkerReceiver> commands_;
    std::optional<wt::ToMainSender> reports_;
    kg::KestruneGui gui_;
    Phase phase_ = Phase::Warmup;
    clock_type::time_point started_, last_frame_, fed_from_, settled_from_;
    long sent_ = 0, frames_ = 0, frames_over_50ms_ = 0;
    double longest_ms_ = 0, largest_texture_ = 0;
    int most_glyphs_ = 0;
    AtlasSize at_start_;
    long idle_peak_kib_ = 0;
    bool finished_ = false;
};

using Figures = std::map<std::string, double>;

// Runs this program once more as a single session on the shared display and returns its figures by
// name, or nothing if it did not exit with 0.
std::optional<Figures> run_child(const kt::XvfbSession& x, const kb::Options& options, bool cjk) {
    kt::TempDir dir("kestrune-bench-glyphs");
    std::vector<std::string> args{"--session", cjk ? "cjk" : "latin"};
    // Only options actually given are passed on; for the others the child falls back on the same
    // defaults through settings_from.
    for (const char* name : {"lines", "rate", "warmup-s", "settle-s"})
        if (const auto v = options.text_or(name, ""); !v.empty())
            args.insert(args.end(), {std::string("--") + name, v});
    kt::AppProcess child(
        kt::AppOptions{fs::read_symlink("/proc/self/exe"), args, dir.path(), {{"DISPLAY", x.display()}}});
    // The limit has to cover warm-up, feeding and settling. The defaults need about 1 + 4 + 2
    // seconds, but a low rate with many lines can take far longer.
    const auto status = child.wait_exit(std::chrono::minutes(5));
    if (status != 0) {
        kb::progress(std::string(cjk ? "cjk" : "latin") + " session failed: " + child.stderr_text());
        return std::nullopt;
    }
    Figures f;
    std::istringstream out(child.stdout_text());
    std::string name;
    double value = 0;
    while (out >> name >> value) f[name] = value;
    return f;
}

// Collects one figure from all runs, multiplied by scale: 2097152 pixels at a scale of 1 / 1048576
// become 2.0. A name the session did not print makes at() throw.
std::vector<double> column(const std::vector<Figures>& runs, const std::string& name, double scale = 1.0) {
    std::vector<double> v;
    v.reserve(runs.size());
    for (const auto& r : runs) v.push_back(r.at(name) * scale);
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    const kb::Options options(argc, argv);
    // Must come before the X server is started: a session draws on the display its parent passed
    // in the environment.
    if (const auto kind = options.text_or("session", ""); !kind.empty())
        return Session(settings_from(options), kind == "cjk").run();

    kt::XvfbSession x(1280, 800);
    if (!x.ok()) {
        kb::progress("cannot start Xvfb");
        return 1;
    }
    const long lines = settings_from(options).lines;
    const int runs = static_cast<int>(options.number("runs", 3));
    std::vector<Figures> cjk, latin;
    bool complete = true;
    for (int i = 0; i < runs; ++i) {
        // Even runs take CJK first and odd ones Latin, so a drift in the machine's load does not
        // always fall on the same text.
        for (const bool is_cjk : {i % 2 == 0, i % 2 != 0}) {
            const auto f = run_child(x, options, is_cjk);
            if (!f) {
                // The remaining runs still go ahead and the rows are printed from those that
                // worked, but the exit status becomes 1.
                complete = false;
                continue;
            }
            kb::progress(std::string(is_cjk ? "cjk" : "latin") + " run " + std::to_string(i + 1) + ": longest frame " +
                         kb::fixed(f->at("longest_frame_ms"), 1) + " ms, " + kb::fixed(f->at("frames_over_50ms"), 0) +
                         " of " + kb::fixed(f->at("frames"), 0) + " frames over 50 ms, atlas " +
                         kb::fixed(f->at("start_glyphs"), 0) + " -> " + kb::fixed(f->at("end_glyphs"), 0) +
                         " glyphs (" + kb::fixed(f->at("end_width"), 0) + "x" + kb::fixed(f->at("end_height"), 0) +
                         "), peak RSS " + kb::fixed(f->at("idle_peak_kib") / kib_per_mib, 1) + " -> " +
                         kb::fixed(f->at("peak_kib") / kib_per_mib, 1) + " MiB");
            (is_cjk ? cjk : latin).push_back(*f);
        }
    }
    if (cjk.empty() || latin.empty()) return 1;

    const std::string n = std::to_string(lines);
    const double longest = kb::median(column(cjk, "longest_frame_ms"));
    const double longest_latin = kb::median(column(latin, "longest_frame_ms"));
    // The verdict rests on the CJK median alone. The Latin figure is there for comparison, and its
    // ratio is shown as 0 when there is nothing to divide by.
    kb::print_row({"longest frame while " + n + " CJK lines arrive (reference: Latin lines), ms", kb::fixed(longest, 1),
                   kb::fixed(longest_latin, 1), kb::fixed(longest_latin > 0 ? longest / longest_latin : 0.0, 3),
                   "<= 50 ms", kb::verdict(longest <= 50.0)});
    const double glyphs = kb::median(column(cjk, "end_glyphs")), start = kb::median(column(cjk, "start_glyphs"));
    kb::print_row({"font atlas after " + n + " CJK lines (reference: at start), glyphs", kb::fixed(glyphs, 0),
                   kb::fixed(start, 0), kb::fixed(start > 0 ? glyphs / start : 0.0, 3), "-", "-"});
    const double mpx = 1024.0 * 1024.0;
    const double texture = kb::median(column(cjk, "largest_texture_pixels", 1 / mpx));
    const double texture_start = kb::median(column(cjk, "start_texture_pixels", 1 / mpx));
    kb::print_row({"largest font texture while " + n + " CJK lines arrive (reference: at start), Mpixels",
                   kb::fixed(texture, 2), kb::fixed(texture_start, 2),
                   kb::fixed(texture_start > 0 ? texture / texture_start : 0.0, 3), "-", "-"});
    // Growth is taken within each run before the median. With idle peaks of 100, 110 and 120 MiB
    // and final peaks of 114, 122 and 140, the growths are 14, 12 and 20 and the median is 14,
    // while the medians printed in the row, 122 and 110, differ by 12.
    std::vector<double> grown;
    grown.reserve(cjk.size());
    for (const auto& r : cjk) grown.push_back((r.at("peak_kib") - r.at("idle_peak_kib")) / kib_per_mib);
    const double peak = kb::median(column(cjk, "peak_kib", 1 / kib_per_mib));
    const double idle = kb::median(column(cjk, "idle_peak_kib", 1 / kib_per_mib));
    kb::print_row({"peak RSS after " + n + " CJK lines (reference: idle window), MiB", kb::fixed(peak, 1),
                   kb::fixed(idle, 1), kb::fixed(idle > 0 ? peak / idle : 0.0, 3),
                   "<= idle + 16 MiB (+" + kb::fixed(kb::median(grown), 1) + ")",
                   kb::verdict(kb::median(grown) <= 16.0)});
    return complete ? 0 : 1;
}
