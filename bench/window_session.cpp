/*
 * Launches a program on construction and times it from outside, by looking at its window and its
 * process. wait_first_frame must succeed before the button methods and close are used, since it
 * stores the window id they work on. Waiting is done by short sleeps between looks, so the times
 * come out late by up to about one such sleep plus the look itself.
 */
#include "window_session.hpp"

#include <cstdlib>
#include <string>
#include <thread>

#include "fixtures/edge/fake_edge_setup.hpp"

namespace kestrune_bench {

namespace {
using clock = std::chrono::steady_clock;

double milliseconds_since(clock::time_point start) {
    return std::chrono::duration<double, std::milli>(clock::now() - start).count();
}

}  // namespace

WindowSession::WindowSession(const kestrune_test::XvfbSession& x, const WindowProgram& program,
                             const std::function<void(const std::filesystem::path&)>& prepare)
    : x_(x), probe_(x.display()), title_(program.title) {
    if (prepare) prepare(dir_.path());
    auto env = program.env;
    // Replaces any DISPLAY in program.env, so that the program opens its window where probe_
    // looks.
    env["DISPLAY"] = x.display();
    // Taken after prepare and before the start, so the time counts process creation but not the
    // filling of the directory.
    launched_ = clock::now();
    app_.emplace(kestrune_test::AppOptions{program.path, {}, dir_.path(), env});
}

std::optional<double> WindowSession::wait_first_frame(std::chrono::milliseconds timeout) {
    // Both waits share this deadline, counted from the launch: with a timeout of 5000 ms, a call
    // made 200 ms after it has 4800 ms left.
    const auto deadline = launched_ + timeout;
    const auto shown = probe_.wait_shown(title_, deadline);
    if (!shown) return std::nullopt;
    window_ = *shown;
    shown_ms_ = milliseconds_since(launched_);
    while (clock::now() < deadline) {
        const auto p = probe_.pixel(window_, background_probe_x, background_probe_y);
        if (p && *p == imgui_window_background) return milliseconds_since(launched_);
        // A program that has exited will draw no frame, so the rest of the timeout is not waited
        // out.
        if (app_->wait_exit(std::chrono::milliseconds(0))) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

// The top of the side panel, where its button is.
constexpr int button_area_width = 400, button_area_height = 300;

std::optional<Rect> WindowSession::button() const {
    const auto p = probe_.grab(window_, button_area_width, button_area_height);
    return p ? find_button(*p) : std::nullopt;
}

std::optional<int> WindowSession::button_text_pixels() const {
    const auto p = probe_.grab(window_, button_area_width, button_area_height);
    if (!p) return std::nullopt;
    // Searches the picture already grabbed instead of calling button(), so the box and the pixels
    // counted belong to the same moment.
    const auto b = find_button(*p);
    if (!b) return std::nullopt;
    int n = 0;
    for (int y = b->top; y <= b->bottom; ++y)
        for (int x = b->left; x <= b->right; ++x) n += kestrune_test::bright(p->at(x, y));
    return n;
}

bool WindowSession::click_button() {
    const auto b = button();
    if (!b || !x_.click(window_, b->centre_x(), b->centre_y())) return false;
    // Off the button, so that it is drawn unhovered again.
    const std::string away = "DISPLAY=" + x_.display() + " xdotool mousemove --window " + std::to_string(window_) +
                             " 700 400 >/dev/null 2>&1";
    // False can also mean that the click was made but the pointer could not be moved away.
    return std::system(away.c_str()) == 0;
}

std::optional<double> WindowSession::close(std::optional<pid_t> also_gone, std::chrono::milliseconds limit) {
    const auto start = clock::now();
    if (!x_.send_close(window_)) return std::nullopt;
    // With no second process to wait for, other_gone starts true. Once seen gone, neither process
    // is asked about again.
    bool program_gone = false, other_gone = !also_gone;
    while (clock::now() - start < limit) {
        if (!program_gone) program_gone = app_->wait_exit(std::chrono::milliseconds(0)).has_value();
        if (!other_gone) other_gone = !kestrune_test::process_running(*also_gone);
        if (program_gone && other_gone) return milliseconds_since(start);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return std::nullopt;
}

}  // namespace kestrune_bench
