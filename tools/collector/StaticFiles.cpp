/*
 * Serves single files out of one folder, held open by its descriptor. A request goes from mount's
 * route into serve, which checks the name, reads the whole file into memory, swaps in a compressed
 * copy when the client takes one that is fresh enough, sets the caching headers and then answers
 * 304 or 200. File contents are not kept between requests, so an answer reflects the folder as it
 * is at that moment. open has to succeed before requests can find anything.
 */
#include "StaticFiles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include "Fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sb::collector {
namespace {

// bytes is shared so that an answer can keep the content after serve has returned; st describes
// the same opened file.
struct Loaded {
    std::shared_ptr<std::string> bytes;
    struct stat st {};
};

// NAME in the folder, when it is a regular file there (a link is not followed).
std::optional<Loaded> load(int dir, const std::string& name) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer before the type check below
    // can turn it away.
    const Fd f(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (f.fd < 0) return std::nullopt;
    Loaded out;
    if (::fstat(f.fd, &out.st) != 0 || !S_ISREG(out.st.st_mode)) return std::nullopt;
    out.bytes = std::make_shared<std::string>();
    out.bytes->resize(static_cast<std::size_t>(out.st.st_size));
    std::size_t got = 0;
    while (got < out.bytes->size()) {
        const ssize_t n = ::read(f.fd, out.bytes->data() + got, out.bytes->size() - got);
        // A file that shrank since fstat ends early and counts as not found, rather than being
        // served with zero bytes at its end.
        if (n <= 0) return std::nullopt;
        got += static_cast<std::size_t>(n);
    }
    return out;
}

bool newerOrSame(const struct stat& a, const struct stat& b) {
    return a.st_mtim.tv_sec > b.st_mtim.tv_sec ||
           (a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec >= b.st_mtim.tv_nsec);
}

const char* contentType(std::string_view name) {
    struct Type {
        std::string_view ext;
        const char* type;
    };
    static constexpr Type kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".data", "application/octet-stream"},
        {".svg", "image/svg+xml"},
        {".webmanifest", "application/manifest+json"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".css", "text/css; charset=utf-8"},
        {".crt", "application/x-x509-ca-cert"},
    };
    for (const Type& t : kTypes)
        if (name.size() > t.ext.size() && name.substr(name.size() - t.ext.size()) == t.ext) return t.type;
    return "application/octet-stream";
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return std::string(s);
}

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

StaticFiles::~StaticFiles() {
    if (dir_ >= 0) ::close(dir_);
}

bool StaticFiles::open(const std::filesystem::path& dir, std::string& error) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = dir.string() + " is not a folder to serve";
        return false;
    }
    if (dir_ >= 0) ::close(dir_);
    dir_ = fd;
    if (!load(dir_, "index.html")) {
        error = dir.string() + " holds no index.html to serve";
        return false;
    }
    return true;
}

bool StaticFiles::servable(const std::string& name) {
    // A slash fails the character test and a leading dot is refused here, so neither a subfolder
    // nor ".." can be named.
    if (name.empty() || name.size() > 128 || name.front() == '.') return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') return false;
    for (std::string_view ext : {".br", ".gz", ".tmp"})
        if (name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
            return false;
    return true;
}

// The first item that names the coding or is "*" decides. For "gzip;q=0, *" gzip is refused and br
// accepted. Pass coding in lower case, since the header's names are lowered before they are
// compared.
bool StaticFiles::accepts(const std::string& acceptEncoding, const std::string& coding) {
    std::string_view rest = acceptEncoding;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const auto semi = item.find(';');
        const std::string name = lower(trimmed(item.substr(0, semi)));
        if (name != coding && name != "*") continue;
        if (semi == std::string_view::npos) return true;
        std::string param = lower(trimmed(item.substr(semi + 1)));
        param.erase(std::remove(param.begin(), param.end(), ' '), param.end());
        if (param.rfind("q=", 0) != 0) return true;
        const std::string q = param.substr(2);
        // A weight of nothing but zeros and dots refuses: "0.000" has no other character, while
        // "0.5" has the 5 and is accepted.
        return !(q == "0" || q.find_first_not_of("0.") == std::string::npos);
    }
    return false;
}

void StaticFiles::mount(httplib::Server& server, const std::string& prefix) {
    server.Get(prefix,
               [prefix](const httplib::Request&, httplib::Response& res) { res.set_redirect(prefix + "/"); });
    // The handler keeps this, so the object must outlive the server's use of the route. The group
    // also matches slashes, which servable then turns away.
    server.Get(prefix + "/(.*)", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1].str().empty() ? "index.html" : req.matches[1].str();
        serve(req, res, name);
        if (log_) {
            const std::string coding = res.get_header_value("Content-Encoding");
            std::fprintf(stderr, "collector: served %s %d %s %zu\n", req.path.c_str(), res.status,
                         coding.empty() ? "identity" : coding.c_str(),
                         res.status == 200 ? res.content_length_ : 0);
        }
    });
}

void StaticFiles::serve(const httplib::Request& req, httplib::Response& res, const std::string& name) const {
    std::optional<Loaded> file = servable(name) ? load(dir_, name) : std::nullopt;
    if (!file) {
        res.status = 404;
        res.set_content("not found\n", "text/plain");
        return;
    }
    // The smallest copy the browser takes that is not older than the file.
    std::string coding;
    const std::string accepted = req.get_header_value("Accept-Encoding");
    // br is tried before gzip and the first usable copy wins. The packed name goes straight to
    // load, because servable would refuse it.
    for (const char* c : {"br", "gzip"}) {
        if (!accepts(accepted, c)) continue;
        auto packed = load(dir_, name + (std::string(c) == "br" ? ".br" : ".gz"));
        if (packed && newerOrSame(packed->st, file->st)) {
            coding = c;
            file = std::move(packed);
            break;
        }
    }
    // Built from the size, time and coding of the copy that is sent: a brotli copy of 4096 bytes
    // gives a tag that starts with 1000 (hex) and ends in -br. The coding keeps the tags of two
    // copies apart even if size and time agree.
    char tag[96];
    std::snprintf(tag, sizeof tag, "\"%llx-%llx.%09ld%s%s\"",
                  static_cast<unsigned long long>(file->st.st_size),
                  static_cast<unsigned long long>(file->st.st_mtim.tv_sec), file->st.st_mtim.tv_nsec,
                  coding.empty() ? "" : "-", coding.c_str());
    res.set_header("ETag", tag);
    res.set_header("Vary", "Accept-Encoding");
    res.set_header("X-Content-Type-Options", "nosniff");
    const bool shell = name == "index.html" || name == "sw.js";
    bool immutable = false;
    if (!shell && req.has_param("v")) {
        if (auto version = load(dir_, "version")) {
            // Read again for each such request, so a new version counts at once. Trimming lets a
            // file holding "42\n" match ?v=42; an empty version matches nothing.
            const std::string v = trimmed(*version->bytes);
            immutable = !v.empty() && req.get_param_value("v") == v;
        }
    }
    res.set_header("Cache-Control", immutable ? "public, max-age=31536000, immutable" : "no-cache");
    // Compared after the caching headers are set, so a 304 carries them too; Content-Encoding is
    // added only to an answer with a body.
    if (req.get_header_value("If-None-Match") == tag) {
        res.status = 304;
        return;
    }
    res.status = 200;
    if (!coding.empty()) res.set_header("Content-Encoding", coding);
    // Through a provider with its length: the library compresses a plain body itself, and these
    // are compressed already (or not worth it).
    const std::shared_ptr<std::string> bytes = file->bytes;
    // The lambda's copy of the pointer keeps the content alive until the library has sent it. The
    // type comes from the plain name, so the brotli copy of app.js still goes out as JavaScript.
    res.set_content_provider(bytes->size(), contentType(name),
                             [bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 sink.write(bytes->data() + offset, std::min(length, bytes->size() - offset));
                                 return true;
                             });
}

} // namespace sb::collector
