#pragma once
// What every handler for Boost.JSON's SAX parser needs and most ignore: the
// size limits (none beyond the parser's own), the document's begin and end,
// number parts and comments. A reader derives from it and declares the events
// it reads; its own members hide these.
#include <boost/json/error.hpp>

#include <cstddef>
#include <string_view>

namespace kestrune_gui::worker_thread {

class JsonHandlerBase {
public:
    using error_code = boost::system::error_code;

    static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
    static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
    static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);
    static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);

    bool on_document_begin(error_code&) { return true; }
    bool on_document_end(error_code&) { return true; }
    bool on_number_part(std::string_view, error_code&) { return true; }
    bool on_comment_part(std::string_view, error_code&) { return true; }
    bool on_comment(std::string_view, error_code&) { return true; }

protected:
    // Stops the parser: the document is not one the reader takes.
    static bool fail(error_code& ec) {
        ec = boost::json::error::syntax;
        return false;
    }
};

}  // namespace kestrune_gui::worker_thread
