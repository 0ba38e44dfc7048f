#pragma once
// Text from outside (a peer's address and name, the edge's own address) made
// fit to draw once, where it is taken in: every way in goes through
// shown_text, so that whoever holds one draws it as it is.
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace kestrune_gui {

class DrawableText {
public:
    DrawableText() = default;
    // Implicit: outside text is made fit as it is stored.
    DrawableText(std::string_view text);
    DrawableText(const std::string& text) : DrawableText(std::string_view(text)) {}
    DrawableText(const char* text) : DrawableText(std::string_view(text)) {}

    const std::string& str() const { return text_; }
    operator const std::string&() const { return text_; }
    operator std::string_view() const { return text_; }
    bool empty() const { return text_.empty(); }
    std::size_t size() const { return text_.size(); }

    // One for each kind of text it meets, so that none is ambiguous.
    friend bool operator==(const DrawableText&, const DrawableText&) = default;
    friend bool operator==(const DrawableText& a, std::string_view b) { return a.text_ == b; }
    friend bool operator==(const DrawableText& a, const std::string& b) { return a.text_ == b; }
    friend bool operator==(const DrawableText& a, const char* b) { return a.text_ == b; }
    friend std::string operator+(std::string a, const DrawableText& b) { return a += b.text_; }
    friend std::string operator+(const DrawableText& a, std::string_view b) { return a.text_ + std::string(b); }
    friend std::ostream& operator<<(std::ostream& out, const DrawableText& t) { return out << t.text_; }

private:
    std::string text_;
};

}  // namespace kestrune_gui
