/*
 * Turns a posted form into a batch of events, or into a refusal with a status and a reason.
 * checkUpload tests the content type, decodes the single form field, walks its JSON once with
 * BatchShape without building anything, and only then parses it into a tree. That order matters:
 * the tree is built only from text whose nesting is known to be bounded.
 */
#include "Upload.h"

#include <utility>

namespace sb::collector {
namespace {

// Checks the shape before a tree is built: an array whose elements are objects, with a bounded
// depth, so that a hostile body cannot exhaust the stack of the tree code that follows.
class BatchShape : public nlohmann::json_sax<nlohmann::json> {
public:
    // Empty while the shape holds. The first failure sets it, and the false returned with it stops
    // the parser.
    std::string problem;

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool string(string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }
    bool start_object(std::size_t) override {
        if (depth_ == 0) return fail("datas is an object, not an array");
        if (depth_ == 1) ++elements_;
        return enter();
    }
    bool key(string_t&) override { return true; }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override {
        // elements_ counts the objects before this element, so positions start at 0: in [{}, []]
        // the inner array is reported as element 1.
        if (depth_ == 1) return fail("element " + std::to_string(elements_) + " is an array, not an object");
        return enter();
    }
    bool end_array() override {
        if (depth_ == 1 && elements_ == 0) return fail("datas is an empty array");
        return leave();
    }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& e) override {
        return fail("datas is not JSON (at byte " + std::to_string(position) + "): " + e.what());
    }

private:
    // The outer array takes one level and an element another, which leaves 30 for nesting inside
    // an event.
    static constexpr int kMaxDepth = 32;
    bool scalar() {
        if (depth_ == 0) return fail("datas is a single value, not an array");
        if (depth_ == 1) return fail("element " + std::to_string(elements_) + " is not an object");
        return true;
    }
    bool enter() {
        if (++depth_ > kMaxDepth) return fail("datas is nested too deeply");
        return true;
    }
    bool leave() {
        --depth_;
        return true;
    }
    bool fail(std::string why) {
        if (problem.empty()) problem = std::move(why);
        return false;
    }
    // Containers open now: 0 before the outer array, 1 between elements, 2 or more inside one.
    int depth_ = 0;
    std::size_t elements_ = 0;
};

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Returns false on a broken escape, with out partly filled. "%7B" gives 7 * 16 + 11 = 123, a "{";
// "%7" at the end lacks its second digit and fails.
bool percentDecode(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            const int hi = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
            if (hi < 0 || lo < 0) return false;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return true;
}

} // namespace

bool decodeDatasField(std::string_view body, std::string& value, std::string& problem) {
    std::size_t fields = 0;
    bool found = false;
    // After a trailing "&" at equals the size; that last empty field is skipped like others, and
    // at then moves past the end and stops the loop.
    for (std::size_t at = 0; at <= body.size();) {
        std::size_t end = body.find('&', at);
        if (end == std::string_view::npos) end = body.size();
        const std::string_view field = body.substr(at, end - at);
        at = end + 1;
        if (field.empty()) continue;
        ++fields;
        const std::size_t eq = field.find('=');
        std::string name;
        // Without "=" the whole field is the name and the value is empty. The name is decoded
        // before it is compared, so "%64atas" counts as datas.
        if (!percentDecode(field.substr(0, eq), name)) {
            problem = "a form field name is not percent-encoded text";
            return false;
        }
        if (name != "datas") {
            problem = "expected exactly one form field datas, got another field too";
            return false;
        }
        if (found) {
            problem = "expected exactly one form field datas, got it more than once";
            return false;
        }
        found = true;
        if (!percentDecode(eq == std::string_view::npos ? std::string_view{} : field.substr(eq + 1), value)) {
            problem = "datas is not percent-encoded text";
            return false;
        }
    }
    if (!found) {
        problem = "expected exactly one form field datas, got none";
        return false;
    }
    return true;
}

UploadCheck checkUpload(std::string_view contentType, std::string_view body) {
    UploadCheck check;
    auto refuse = [&](int status, std::string problem) {
        check.status = status;
        check.problem = std::move(problem);
        check.datas.clear();
        return check;
    };
    constexpr std::string_view kForm = "application/x-www-form-urlencoded";
    // min keeps the start within the text, since substr throws beyond its end. Only ";" or a space
    // may follow the form type, so "; charset=utf-8" passes and a longer type name does not.
    const std::string_view rest = contentType.substr(std::min(contentType.size(), kForm.size()));
    if (contentType.substr(0, kForm.size()) != kForm ||
        (!rest.empty() && rest.front() != ';' && rest.front() != ' '))
        return refuse(415, "expected an application/x-www-form-urlencoded form");
    std::string problem;
    if (!decodeDatasField(body, check.datas, problem)) return refuse(400, problem);
    BatchShape shape;
    if (!nlohmann::json::sax_parse(check.datas, &shape) && shape.problem.empty())
        shape.problem = "datas is not JSON";
    if (!shape.problem.empty()) return refuse(400, shape.problem);
    // ordered_json keeps an object's keys in the order they were sent. The false makes a parse
    // error come back as a discarded value instead of an exception.
    check.events = nlohmann::ordered_json::parse(check.datas, nullptr, false);
    if (check.events.is_discarded()) return refuse(400, "datas is not JSON");
    return check;
}

} // namespace sb::collector
