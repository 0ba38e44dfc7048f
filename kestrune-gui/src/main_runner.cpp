/*
 * Runs the GUI's window with GLFW, OpenGL and ImGui on the calling thread. Library, window,
 * current context and ImGui session are set up in that order, as each needs the one before; a
 * failed step returns its reason, and the owning objects undo the earlier steps in reverse. Each
 * pass of the loop takes events, builds a frame through gui.update, renders and swaps it, and
 * sleeps if it is early.
 */
#include "main_runner.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "main_fonts.hpp"
#include "main_gui.hpp"

namespace kestrune_gui {

namespace {

// Without working vsync (as under Xvfb) the loop would spin; this caps it.
constexpr auto min_frame_time = std::chrono::microseconds(1'000'000 / 60);

std::string glfw_error() {
    const char* text = nullptr;
    // Leaves text null when no error is stored, hence the fallback.
    glfwGetError(&text);
    return text ? text : "unknown GLFW error";
}

struct GlfwLibrary {
    bool ok = glfwInit() == GLFW_TRUE;
    ~GlfwLibrary() {
        if (ok) glfwTerminate();
    }
};

struct WindowDeleter {
    void operator()(GLFWwindow* w) const { glfwDestroyWindow(w); }
};

// Each flag records that one backend started, so after a partial failure only what started is shut
// down, before the context both rely on is destroyed.
struct ImGuiSession {
    ImGuiSession(GLFWwindow* window) {
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;  // nothing is stored between runs
        float xscale = 1.0f, yscale = 1.0f;
        glfwGetWindowContentScale(window, &xscale, &yscale);
        load_fonts(io, xscale);
        glfw_ok = ImGui_ImplGlfw_InitForOpenGL(window, true);
        gl_ok = glfw_ok && ImGui_ImplOpenGL3_Init("#version 130");
    }
    ~ImGuiSession() {
        if (gl_ok) ImGui_ImplOpenGL3_Shutdown();
        if (glfw_ok) ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
    }
    bool glfw_ok = false;
    bool gl_ok = false;
};

}  // namespace

std::optional<std::string> run_native(KestruneGui& gui) {
    GlfwLibrary glfw;
    if (!glfw.ok) return "failed to initialise the window system: " + glfw_error();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    const std::string title(gui.name());
    // Declared after glfw, so the window is destroyed before glfwTerminate runs.
    std::unique_ptr<GLFWwindow, WindowDeleter> window(glfwCreateWindow(1280, 720, title.c_str(), nullptr, nullptr));
    if (!window) return "failed to create the window: " + glfw_error();
    glfwMakeContextCurrent(window.get());
    glfwSwapInterval(1);
    {
        ImGuiSession imgui(window.get());
        if (!imgui.gl_ok) return std::string("failed to create the drawing context");
        Frame frame{.repaint_requested = true};
        auto next_frame = std::chrono::steady_clock::now();
        while (!glfwWindowShouldClose(window.get())) {
            // frame still holds the previous pass's request: with one, drawing goes on at once;
            // without one, the thread sleeps until an event. The initial true draws the first
            // frame without waiting for input.
            if (frame.repaint_requested)
                glfwPollEvents();
            else
                glfwWaitEvents();
            frame = Frame{};
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplGlfw_NewFrame();
            ImGui::NewFrame();
            gui.update(frame);
            ImGui::Render();
            int width = 0, height = 0;
            glfwGetFramebufferSize(window.get(), &width, &height);
            glViewport(0, 0, width, height);
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            glfwSwapBuffers(window.get());
            // Frames are due 16,666 microseconds apart. After a long wait for events the due time
            // lies in the past and restarts from now; otherwise the loop would run unpaced until
            // it caught up.
            next_frame += min_frame_time;
            const auto now = std::chrono::steady_clock::now();
            if (next_frame > now)
                std::this_thread::sleep_until(next_frame);
            else
                next_frame = now;
        }
        // Called while the ImGui session and the window still exist.
        gui.on_exit();
    }
    return std::nullopt;
}

}  // namespace kestrune_gui
