#pragma once

// The one request the collector takes from anyone: a batch upload. Its body is a URL-encoded
// form with exactly one field, "datas", holding a JSON array of event objects.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sb::collector {

// The largest body the game's client sends (its batches are capped at 512 KiB of form body).
inline constexpr std::size_t kMaxUploadBodyBytes = std::size_t{512} << 10;

struct UploadCheck {
    int status = 200;    // 200, or the status of the refusal
    std::string problem; // why it was refused
    std::string datas;   // the decoded field
    nlohmann::ordered_json events;
};

// Checks the content type and the body, decodes the field and parses its array, refusing with a
// reason anything that is not the upload form.
UploadCheck checkUpload(std::string_view contentType, std::string_view body);

// The value of a form body's only field "datas", percent-decoded ('+' is a space); false with
// `problem` set for any other form.
bool decodeDatasField(std::string_view body, std::string& value, std::string& problem);

} // namespace sb::collector
