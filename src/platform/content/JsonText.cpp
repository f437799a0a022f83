#include "platform/content/JsonText.h"

#include <vector>

namespace sb {

namespace {

using json = nlohmann::json;

void appendSegment(std::string& pointer, std::string_view segment) {
    pointer += '/';
    for (char c : segment) {
        if (c == '~') {
            pointer += "~0";
        } else if (c == '/') {
            pointer += "~1";
        } else {
            pointer += c;
        }
    }
}

// Builds the document like the library's own reader does and keeps, for every open array or
// object, the index or key being read, so that an error can be placed.
class TrackingReader {
public:
    json root;
    JsonTextError error;

    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(json::number_integer_t v) { return value(v); }
    bool number_unsigned(json::number_unsigned_t v) { return value(v); }
    bool number_float(json::number_float_t v, const std::string&) { return value(v); }
    bool string(std::string& v) { return value(std::move(v)); }
    bool binary(json::binary_t& v) { return value(std::move(v)); }
    bool start_object(std::size_t) {
        json* node = value(json::object());
        open_.push_back({node, {}, false});
        return true;
    }
    bool key(std::string& k) {
        open_.back().key = k;
        open_.back().hasKey = true;
        return true;
    }
    bool end_object() {
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        json* node = value(json::array());
        open_.push_back({node, {}, false});
        return true;
    }
    bool end_array() {
        open_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        error.pointer.clear();
        for (std::size_t i = 0; i < open_.size(); ++i) {
            const Open& o = open_[i];
            if (o.node->is_array()) {
                // An outer array holds the element being read already; the innermost one
                // has not added it yet.
                const std::size_t n = o.node->size();
                const bool inner = i + 1 == open_.size();
                appendSegment(error.pointer, std::to_string(inner || n == 0 ? n : n - 1));
            } else if (o.hasKey) {
                appendSegment(error.pointer, o.key);
            }
        }
        error.message = e.what();
        return false;
    }

private:
    struct Open {
        json* node;
        std::string key;
        bool hasKey;
    };

    template <class V>
    json* value(V&& v) {
        if (open_.empty()) {
            root = json(std::forward<V>(v));
            return &root;
        }
        Open& o = open_.back();
        if (o.node->is_array()) {
            o.node->emplace_back(std::forward<V>(v));
            return &o.node->back();
        }
        json& slot = (*o.node)[o.key];
        slot = json(std::forward<V>(v));
        return &slot;
    }

    std::vector<Open> open_;
};

} // namespace

std::optional<json> parseJsonText(std::string_view text, JsonTextError& error) {
    TrackingReader reader;
    bool ok = false;
    try {
        ok = json::sax_parse(text.begin(), text.end(), &reader);
    } catch (const json::exception& e) {
        // The reader reports its errors through parse_error; this is the safety net for the
        // ones it throws instead.
        reader.error.message = e.what();
    } catch (const std::bad_alloc&) {
        reader.error.message = "out of memory";
    }
    if (!ok) {
        error = std::move(reader.error);
        if (error.message.empty()) error.message = "not valid JSON";
        return std::nullopt;
    }
    return std::move(reader.root);
}

} // namespace sb
