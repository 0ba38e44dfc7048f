/*
 * Collects presses of Tab, Space, Enter and C as GLFW delivers them during event processing, and
 * hands them over in one batch through take(). The window's earlier key callback still runs first
 * for each event.
 */
#include "main/native/key_listener.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <optional>
#include <utility>

namespace kestrune_gui {

namespace {

std::optional<Key> window_key(int key) {
    switch (key) {
        case GLFW_KEY_TAB: return Key::Tab;
        case GLFW_KEY_SPACE: return Key::Space;
        case GLFW_KEY_ENTER:
        case GLFW_KEY_KP_ENTER: return Key::Enter;
        // GLFW names keys by their place on a US layout, whatever character the key types.
        case GLFW_KEY_C: return Key::C;
        default: return std::nullopt;
    }
}

}  // namespace

KeyListener::KeyListener(GLFWwindow* window) : window_(window) {
    ImGui::GetIO().UserData = this;
    // GLFW returns the callback it replaces, kept to be called from on_key and put back by the
    // destructor.
    chained_ = glfwSetKeyCallback(window_, &KeyListener::on_key);
}

KeyListener::~KeyListener() {
    glfwSetKeyCallback(window_, chained_);
    ImGui::GetIO().UserData = nullptr;
}

std::vector<KeyPress> KeyListener::take() { return std::exchange(presses_, {}); }

void KeyListener::on_key(GLFWwindow* window, int key, int scancode, int action, int mods) {
    auto* self = static_cast<KeyListener*>(ImGui::GetIO().UserData);
    if (!self) return;
    if (self->chained_) self->chained_(window, key, scancode, action, mods);
    const auto pressed = window_key(key);
    // A held Tab walks on; a held Space or Enter presses once.
    if (!pressed || !(action == GLFW_PRESS || (action == GLFW_REPEAT && *pressed == Key::Tab))) return;
    self->presses_.push_back(
        KeyPress{.key = *pressed, .shift = (mods & GLFW_MOD_SHIFT) != 0, .ctrl = (mods & GLFW_MOD_CONTROL) != 0});
}

}  // namespace kestrune_gui
