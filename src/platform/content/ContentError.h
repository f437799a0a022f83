#pragma once

#include <string>
#include <vector>

namespace sb {

// One problem in designer data: the file, the JSON pointer inside it, and what is wrong.
struct ContentError {
    std::string file;
    std::string pointer;
    std::string message;

    std::string text() const { return file + "#" + (pointer.empty() ? "/" : pointer) + ": " + message; }
};

using ContentErrors = std::vector<ContentError>;

} // namespace sb
