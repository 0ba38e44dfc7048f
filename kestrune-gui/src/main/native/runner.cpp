#include "main/native/runner.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "main/native/close_signals.hpp"
#include "main/window/frame.hpp"
#include "main/window/frame_pacer.hpp"
#include "main/window/frame_rate_policy.hpp"
#include "main/native/first_placement.hpp"
#include "main/native/key_listener.hpp"
#include "main/window/gui.hpp"
#include "main/native/session_end.hpp"
#include "main/window/shown_picture.hpp"
#include "main/native/window_identity.hpp"
#include "main/native/window_controls.hpp"
#include "main/native/tray_link.hpp"
#include "main/fonts/font_texture_gl.hpp"
#include "main/fonts/window_fonts.hpp"

namespace kestrune_gui {

namespace {

std::string glfw_error() {
    const char* text = nullptr;
    glfwGetError(&text);
    return text ? text : "unknown GLFW error";
}

struct WindowDeleter {
    void operator()(GLFWwindow* w) const { glfwDestroyWindow(w); }
};

struct ImGuiSession {
    explicit ImGuiSession(GLFWwindow* window) {
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;  // nothing is stored between runs
        io.LogFilename = nullptr;
        glfw_ok = ImGui_ImplGlfw_InitForOpenGL(window, true);
        gl_ok = glfw_ok && ImGui_ImplOpenGL3_Init("#version 130");
    }
    ~ImGuiSession() {
        if (gl_ok) ImGui_ImplOpenGL3_Shutdown();
        if (glfw_ok) ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
    }
    ImGuiSession(const ImGuiSession&) = delete;
    ImGuiSession& operator=(const ImGuiSession&) = delete;
    bool glfw_ok = false;
    bool gl_ok = false;
};

// The monitor's content scale for the window: pixels per point.
float content_scale(GLFWwindow* window) {
    float x = 1.0f, y = 1.0f;
    glfwGetWindowContentScale(window, &x, &y);
    return x > 0.0f ? x : 1.0f;
}

int refresh_rate() {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    return mode ? mode->refreshRate : 0;
}

// Fonts and style for the content scale.
void build_fonts(WindowFonts& fonts, float scale, bool scale_changed) {
    fonts.build(ImGui::GetIO(), scale);
    if (scale_changed) {
        ImGuiStyle& style = ImGui::GetStyle();
        style = ImGuiStyle();
        style.ScaleAllSizes(scale);
    }
}

// Once the atlas is on the GPU, its CPU copies (font files, pixels) go.
void release_font_data() {
    ImGui::GetIO().Fonts->ClearInputData();
    ImGui::GetIO().Fonts->ClearTexData();
}

bool seen(GLFWwindow* window) {
    return glfwGetWindowAttrib(window, GLFW_VISIBLE) && !glfwGetWindowAttrib(window, GLFW_ICONIFIED);
}

// Set by the window system's requests to draw the window again (an expose),
// taken by the frame loop.
class RedrawRequest {
public:
    explicit RedrawRequest(GLFWwindow* window) : window_(window) {
        glfwSetWindowUserPointer(window_, this);
        glfwSetWindowRefreshCallback(
            window_, [](GLFWwindow* w) { static_cast<RedrawRequest*>(glfwGetWindowUserPointer(w))->asked_ = true; });
    }
    ~RedrawRequest() {
        glfwSetWindowRefreshCallback(window_, nullptr);
        glfwSetWindowUserPointer(window_, nullptr);
    }
    RedrawRequest(const RedrawRequest&) = delete;
    RedrawRequest& operator=(const RedrawRequest&) = delete;
    // Whether one came since the last call.
    bool take() { return std::exchange(asked_, false); }

private:
    GLFWwindow* window_;
    bool asked_ = false;
};

// A close signal wakes nothing: the loop looks for one at least this often.
constexpr double longest_wait_seconds = 0.25;

// While it lives, the app's waker posts empty events to the frame loop and
// notes that it did. Gone before the window and the window system are: a late
// report wakes nothing.
class Waker {
public:
    explicit Waker(const WindowApp& app) : app_(app) {
        if (app_.set_waker)
            app_.set_waker([this] {
                posted_.store(true);
                glfwPostEmptyEvent();
            });
    }
    ~Waker() {
        if (app_.set_waker) app_.set_waker({});
    }
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    // Whether a wake was posted since the last call.
    bool take_posted() { return posted_.exchange(false); }

private:
    const WindowApp& app_;
    std::atomic<bool> posted_{false};
};

// Sleeps on the window system's queue until the next frame is due. Input, and
// an empty event posted by the waker, end the sleep early. Returns whether
// the window can be seen.
bool wait_for_frame(FrameRatePolicy& policy, GLFWwindow* window, Waker& waker) {
    using clock = FrameRatePolicy::clock;
    for (;;) {
        const bool visible = seen(window);
        const auto due = policy.due(visible);
        const auto now = clock::now();
        if (due <= now || close_signal_received()) {
            glfwPollEvents();
            return visible;
        }
        const std::chrono::duration<double> wait =
            std::min(std::chrono::duration<double>(due - now), std::chrono::duration<double>(longest_wait_seconds));
        glfwWaitEventsTimeout(wait.count());
        if (glfwWindowShouldClose(window)) return visible;
        // Whatever ended the wait early is news: input, a report, a change of
        // the window. A posted wake counts even when the thread ran again only
        // after the wait's time (a loaded machine): its empty event has been
        // taken from the queue and would wake nothing later.
        const auto after = clock::now();
        const bool posted = waker.take_posted();
        if (after < due && (posted || after - now < wait)) policy.woken(after);
    }
}

}  // namespace

WindowSystem::WindowSystem() {
    if (glfwInit() != GLFW_TRUE) error_ = "failed to initialise the window system: " + glfw_error();
}

WindowSystem::~WindowSystem() {
    if (!error_) glfwTerminate();
}

std::optional<std::string> run_window(const WindowSystem& system, const WindowApp& app) {
    if (system.error()) return system.error();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    // The start size is in points: on a scaled display (150%, 200%) the window
    // opens that much larger, as its text and panels are.
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    hint_window_identity();
    // Shown once it fits the screen.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    std::unique_ptr<GLFWwindow, WindowDeleter> window(glfwCreateWindow(1280, 720, app.title.c_str(), nullptr, nullptr));
    if (!window) return "failed to create the window: " + glfw_error();
    set_window_icon(window.get());
    show_in_work_area(window.get());
    glfwMakeContextCurrent(window.get());
    glfwSwapInterval(1);
    if (app.on_session_end) watch_session_end(window.get(), app.on_session_end);
    {
        ImGuiSession imgui(window.get());
        if (!imgui.gl_ok) return std::string("failed to create the drawing context");
        WindowFonts fonts;
        float scale = content_scale(window.get());
        build_fonts(fonts, scale, true);
        if (!ImGui_ImplOpenGL3_CreateDeviceObjects()) return std::string("failed to create the drawing objects");
        release_font_data();
        FrameRatePolicy policy(FramePacer(refresh_rate()), app.rates);
        Waker waker(app);
        RedrawRequest redraw(window.get());
        KeyListener keys(window.get());
        ShownPicture picture;
        WindowControls controls(window.get());
        int width = 0, height = 0;
        while (!glfwWindowShouldClose(window.get()) && !close_signal_received()) {
            const bool visible = wait_for_frame(policy, window.get(), waker);
            if (glfwWindowShouldClose(window.get()) || close_signal_received()) break;
            if (app.before_pass) {
                app.before_pass(controls);
                if (glfwWindowShouldClose(window.get())) break;
            }
            if (!visible) {
                if (app.take_unseen) app.take_unseen();
                if (app.after_pass) app.after_pass();
                (void)keys.take();  // pressed where nothing could be seen
                policy.taken_unseen(FrameRatePolicy::clock::now());
                picture.forget();  // shown again, the window must be drawn anew
                continue;
            }

            const float new_scale = content_scale(window.get());
            const bool rebuilt = fonts.needs_build(new_scale);
            if (rebuilt) {
                build_fonts(fonts, new_scale, new_scale != scale);
                ImGui_ImplOpenGL3_DestroyFontsTexture();
                ImGui_ImplOpenGL3_CreateFontsTexture();
                release_font_data();
                scale = new_scale;
            }
            const bool filling = fonts.add_missing_glyphs(*ImGui::GetIO().Fonts, write_font_texture);
            const int old_width = width, old_height = height;
            glfwGetFramebufferSize(window.get(), &width, &height);
            const bool resized = width != old_width || height != old_height;
            // What is on the screen is not what was presented last: draw anew.
            if (redraw.take() || resized || rebuilt || filling) picture.forget();

            Frame frame{.pixels_per_point = scale, .glyphs = &fonts.requests(), .key_presses = keys.take()};
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplGlfw_NewFrame();
            ImGui::NewFrame();
            app.update(frame);
            if (app.after_pass) app.after_pass();
            const bool moved = rebuilt || filling || resized || something_moved(frame);
            if (frame.clipboard_text) glfwSetClipboardString(window.get(), frame.clipboard_text->c_str());
            ImGui::Render();
            const ImDrawData& drawn = *ImGui::GetDrawData();
            const bool present = app.rates.redraws_unchanged || picture.differs(drawn);
            if (present) {
                glViewport(0, 0, width, height);
                glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT);
                ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
                glfwSwapBuffers(window.get());
                if (!app.rates.redraws_unchanged) picture.shown(drawn);
            }
            if (app.tally) app.tally(present);
            policy.drawn(FrameRatePolicy::clock::now(), moved, frame.repaint_requested);
        }
        // Gone at once: the edge's end and the worker's may take seconds, and a
        // window that still shows "Running" meanwhile looks hung.
        glfwHideWindow(window.get());
        // Wine sends the hide to the X server only when it looks for messages.
        glfwPollEvents();
        app.on_exit();
    }
    return std::nullopt;
}

std::optional<std::string> run_native(const WindowSystem& system, KestruneGui& gui,
                                      std::function<void()> on_session_end) {
    if (system.error()) return system.error();
    TrayLink tray(gui);
    return run_window(system,
                      WindowApp{
                          .title = std::string(gui.name()),
                          .update = [&gui](Frame& frame) { gui.update(frame); },
                          .on_exit = [&gui] { gui.on_exit(); },
                          .on_session_end = std::move(on_session_end),
                          .take_unseen = [&gui] { (void)gui.take_one_report(); },
                          .set_waker = [&gui](std::function<void()> wake) { gui.wake_on_report(std::move(wake)); },
                          .rates = main_window_frame_rates(),
                          .tally = main_window_frame_tally(),
                          .before_pass = [&tray](WindowControls& window) { tray.before_pass(window); },
                          .after_pass = [&tray] { tray.after_pass(); },
                      });
}

}  // namespace kestrune_gui
