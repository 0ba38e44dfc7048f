#include "worker_thread/update_check/version_document.hpp"

#include <boost/json/basic_parser_impl.hpp>
// Boost.JSON's compiled part, built here once; it also builds for Windows.
#include <boost/json/src.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

#include "worker_thread/json_handler_base.hpp"

namespace kestrune_gui::worker_thread {
namespace {

// SAX handler for the document. Depth 0 is outside the root value, depth 1
// directly inside the root object or array.
class VersionHandler : public JsonHandlerBase {
public:
    std::optional<UpdateInfo> result() && {
        if (!found_) return std::nullopt;
        return UpdateInfo{std::move(version_)};
    }

    bool on_object_begin(error_code& ec) {
        if (depth_ == 0) {
            root_ = Root::Object;
        } else if (!value_allowed(ec)) {
            return false;
        }
        ++depth_;
        return true;
    }
    bool on_object_end(std::size_t, error_code& ec) {
        --depth_;
        if (depth_ == 0 && !found_) return fail(ec);
        return true;
    }

    bool on_array_begin(error_code& ec) {
        if (depth_ == 0) {
            root_ = Root::Array;
        } else if (!value_allowed(ec)) {
            return false;
        }
        ++depth_;
        return true;
    }
    bool on_array_end(std::size_t size, error_code& ec) {
        --depth_;
        if (depth_ == 0 && size != 1) return fail(ec);
        return true;
    }

    bool on_key_part(std::string_view part, std::size_t, error_code&) {
        if (depth_ == 1) key_ += part;
        return true;
    }
    bool on_key(std::string_view part, std::size_t, error_code& ec) {
        if (depth_ != 1) return true;
        key_ += part;
        const bool is_version = key_ == "version";
        key_.clear();
        if (!is_version) return true;
        if (found_) return fail(ec);
        expect_version_ = true;
        return true;
    }

    // A string arrives in parts when it holds escapes or is long: the first
    // part decides whether it is the version; only the version's parts are kept.
    bool on_string_part(std::string_view part, std::size_t, error_code& ec) {
        if (!string_started_) {
            string_started_ = true;
            if (depth_ == 1 && !take_version(ec)) return false;
        }
        if (in_version_string_) version_ += part;
        return true;
    }
    bool on_string(std::string_view part, std::size_t, error_code& ec) {
        if (!string_started_ && depth_ == 1 && !take_version(ec)) return false;
        if (in_version_string_) version_ += part;
        string_started_ = false;
        in_version_string_ = false;
        if (depth_ == 0) return fail(ec);
        return true;
    }

    bool on_int64(std::int64_t, std::string_view, error_code& ec) { return scalar(ec); }
    bool on_uint64(std::uint64_t, std::string_view, error_code& ec) { return scalar(ec); }
    bool on_double(double, std::string_view, error_code& ec) { return scalar(ec); }
    bool on_bool(bool, error_code& ec) { return scalar(ec); }
    bool on_null(error_code& ec) { return scalar(ec); }

private:
    enum class Root { None, Object, Array };

    // A value other than a string starts at the current depth.
    bool value_allowed(error_code& ec) {
        if (depth_ != 1) return true;
        if (root_ == Root::Array || expect_version_) return fail(ec);
        return true;
    }
    bool scalar(error_code& ec) {
        if (depth_ == 0) return fail(ec);
        return value_allowed(ec);
    }

    // A string starts directly inside the root: it is the version when it is
    // the value of "version" or the array's first element.
    bool take_version(error_code& ec) {
        if (root_ == Root::Array) {
            if (found_) return fail(ec);
        } else if (!expect_version_) {
            return true;
        }
        expect_version_ = false;
        found_ = true;
        in_version_string_ = true;
        return true;
    }

    Root root_ = Root::None;
    int depth_ = 0;
    std::string key_;
    bool expect_version_ = false;
    bool string_started_ = false;     // between a string's first part and its end
    bool in_version_string_ = false;  // that string is the version
    bool found_ = false;
    std::string version_;
};

}  // namespace

std::optional<UpdateInfo> read_version_document(std::string_view body) {
    boost::json::basic_parser<VersionHandler> parser{boost::json::parse_options{}};
    boost::system::error_code ec;
    const auto consumed = parser.write_some(false, body.data(), body.size(), ec);
    if (ec || consumed != body.size() || !parser.done()) return std::nullopt;
    return std::move(parser.handler()).result();
}

}  // namespace kestrune_gui::worker_thread
