#pragma once

// The browser build's files under /game/, from one staging folder that holds exactly what the page
// needs (the build writes it: build/web/site). A request names one file directly in that folder;
// anything else (a subfolder, a hidden file, a link, a special file) is not found, and nothing is
// read through a link. A file is read when it is asked for, so a rebuild is served at once.
//
// A browser that takes brotli or gzip gets NAME.br or NAME.gz, when the folder holds one at least
// as new as NAME. Every answer has an ETag (a revalidation answers 304). The page and its worker
// (index.html, sw.js) are revalidated on every load; a file asked for with ?v= and the folder's
// version (the file "version") is immutable, so a browser keeps it until the version changes.

#include <filesystem>
#include <string>

#include <httplib.h>

namespace sb::collector {

class StaticFiles {
public:
    StaticFiles() = default;
    ~StaticFiles();
    StaticFiles(const StaticFiles&) = delete;
    StaticFiles& operator=(const StaticFiles&) = delete;

    // Opens the folder; false with a reason when it is not a folder or holds no index.html.
    bool open(const std::filesystem::path& dir, std::string& error);
    // Answers GET `prefix`/NAME (`prefix`/ is index.html), and redirects `prefix` to `prefix`/.
    void mount(httplib::Server& server, const std::string& prefix);
    // One line on stderr per answer: "served PATH STATUS CODING BYTES" (what went on the wire).
    void logAnswers(bool on) { log_ = on; }

    // Whether an Accept-Encoding header takes `coding` ("br", "gzip"): named (or "*") without q=0.
    static bool accepts(const std::string& acceptEncoding, const std::string& coding);
    // Whether NAME may be served: one plain file name, not hidden, not a compressed copy.
    static bool servable(const std::string& name);

private:
    void serve(const httplib::Request& req, httplib::Response& res, const std::string& name) const;
    int dir_ = -1;
    bool log_ = false;
};

} // namespace sb::collector
