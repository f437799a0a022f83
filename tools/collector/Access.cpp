/*
 * Guards access to the collector with two checks: a secret token kept in a file beside the
 * database, and a list of the host names a request may carry. loadOrCreateToken hands back the
 * stored token or puts a new one in place, requestToken picks the token out of a request's parts,
 * and sameToken compares the two. HostNames passes both its own names and the incoming Host value
 * through hostName, so the two sides are compared in one normal form. The token side keeps its
 * state in the file alone, which several processes may share.
 */
#include "Access.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include "Fd.h"
#include <arpa/inet.h>

#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sb::collector {
namespace {

constexpr std::size_t kTokenBytes = 32;
// Two hex digits per byte: 64 characters, the exact length isToken demands.
constexpr std::size_t kTokenChars = kTokenBytes * 2;

// Accepts only the lower-case form newToken writes; a file with upper-case digits counts as
// holding no token.
bool isToken(std::string_view text) {
    return text.size() == kTokenChars && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Reads errno, so it must run before another system call can change it.
std::string errnoText(const std::filesystem::path& path) {
    return path.string() + ": " + std::strerror(errno);
}

// Reads the token file; answers true with `token` empty when there is none worth keeping.
bool readToken(const std::filesystem::path& path, std::string& token, std::string& error) {
    token.clear();
    struct stat st {};
    // lstat looks at a symbolic link itself, so a link fails the regular-file test below instead
    // of being followed.
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        error = errnoText(path);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path.string() + " is not a regular file";
        return false;
    }
    // O_NOFOLLOW also covers a link put there after the lstat above.
    const Fd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.fd < 0) {
        error = errnoText(path);
        return false;
    }
    // A token others could read is no secret: it is replaced by a new one.
    if (::fstat(file.fd, &st) != 0 || (st.st_mode & 077) != 0) return true;
    std::array<char, 128> buffer{};
    const ssize_t got = ::read(file.fd, buffer.data(), buffer.size());
    if (got < 0) {
        error = errnoText(path);
        return false;
    }
    std::string_view text(buffer.data(), static_cast<std::size_t>(got));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    // Malformed text leaves the token empty but still answers true, which makes loadOrCreateToken
    // write a new file.
    if (isToken(text)) token = std::string(text);
    return true;
}

bool newToken(std::string& token, std::string& error) {
    std::array<unsigned char, kTokenBytes> bytes{};
    std::size_t have = 0;
    // getrandom may be interrupted by a signal or deliver fewer bytes than asked, so the loop goes
    // on from what it has.
    while (have < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + have, bytes.size() - have, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            error = std::string("no random bytes for a token: ") + std::strerror(errno);
            return false;
        }
        have += static_cast<std::size_t>(got);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    token.clear();
    // High half first: the byte 0xA7 becomes "a7".
    for (const unsigned char b : bytes) {
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return true;
}

} // namespace

// Appends to the whole name and keeps its extension: "stats.db" gives "stats.db.token".
std::filesystem::path tokenPath(const std::filesystem::path& db) {
    return std::filesystem::path(db.string() + ".token");
}

bool loadOrCreateToken(const std::filesystem::path& db, std::string& token, std::string& error) {
    const auto path = tokenPath(db);
    // Two collectors starting on one database at once agree on the token: the file is made under
    // a name of its own and linked into place only where none exists yet.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!readToken(path, token, error)) return false;
        if (!token.empty()) return true;
        std::string fresh;
        if (!newToken(fresh, error)) return false;
        // The process id keeps concurrent collectors off each other's temporary file. A leftover
        // under the same id is removed first, since O_EXCL would refuse to open it.
        const std::filesystem::path temp = path.string() + ".new-" + std::to_string(::getpid());
        ::unlink(temp.c_str());
        {
            // Mode 0600 from the moment of creation; readToken discards a token file with any
            // group or other permission bits.
            const Fd file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            const std::string text = fresh + "\n";
            if (file.fd < 0 ||
                ::write(file.fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
                ::fsync(file.fd) != 0) {
                error = errnoText(temp);
                ::unlink(temp.c_str());
                return false;
            }
        }
        struct stat st {};
        const bool exists = ::lstat(path.c_str(), &st) == 0;
        // A file that holds no usable token is replaced; a missing one is linked, so that a
        // collector that made its token at the same moment keeps the one that was there first.
        const bool placed =
            exists ? ::rename(temp.c_str(), path.c_str()) == 0 : ::link(temp.c_str(), path.c_str()) == 0;
        // Saved because the unlink that follows may overwrite errno.
        const int placeErrno = errno;
        ::unlink(temp.c_str());
        if (placed) {
            token = fresh;
            return true;
        }
        // EEXIST means another process linked its file first; the next round reads that token
        // instead.
        if (placeErrno != EEXIST) {
            errno = placeErrno;
            error = errnoText(path);
            return false;
        }
    }
    error = path.string() + " keeps changing";
    return false;
}

// Differences are gathered over the full length with no early exit, so the time taken does not
// tell where the first mismatch lies.
bool sameToken(std::string_view given, std::string_view token) {
    if (given.size() != token.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < token.size(); ++i)
        diff = static_cast<unsigned char>(
            diff | (static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(token[i])));
    return diff == 0;
}

// The query wins over the Authorization header, and that over the cookie. The result is unchecked
// text, empty when none of them carries a token.
std::string requestToken(std::string_view queryToken, std::string_view authorization,
                         std::string_view cookies, std::string_view cookieName) {
    if (!queryToken.empty()) return std::string(queryToken);
    constexpr std::string_view kBearer = "Bearer ";
    if (authorization.substr(0, kBearer.size()) == kBearer)
        return std::string(authorization.substr(kBearer.size()));
    // With the cookie name "t", "a=1; t=9" is cut into "a=1" and " t=9"; the space is dropped and
    // "9" returned. The last pair has no semicolon, so its end is the string's size and the next
    // start ends the loop.
    for (std::size_t at = 0; at < cookies.size();) {
        const std::size_t end = std::min(cookies.find(';', at), cookies.size());
        std::string_view pair = cookies.substr(at, end - at);
        while (!pair.empty() && pair.front() == ' ')
            pair.remove_prefix(1);
        const std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == cookieName)
            return std::string(pair.substr(eq + 1));
        at = end + 1;
    }
    return {};
}

// Reduces a Host value to a lower-case name without port or final dot: "MyBox.:8080" gives
// "mybox". Anything malformed gives an empty string.
std::string hostName(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    std::string_view name;
    std::string_view rest;
    if (!value.empty() && value.front() == '[') {
        const std::size_t close = value.find(']');
        if (close == std::string_view::npos) return {};
        // The brackets stay part of the name, so stored IPv6 names must carry them too.
        name = value.substr(0, close + 1);
        rest = value.substr(close + 1);
        const std::string_view inside = name.substr(1, name.size() - 2);
        if (inside.empty() || !std::all_of(inside.begin(), inside.end(), [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
            }))
            return {};
    } else {
        // An IPv6 address without brackets is refused here: its first colon leaves either an empty
        // name or a rest that is no port.
        const std::size_t colon = value.find(':');
        name = value.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : value.substr(colon);
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
            }))
            return {};
    }
    if (!rest.empty()) {
        // A colon and one to five digits; a colon alone is refused.
        if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6 ||
            !std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return {};
    }
    std::string out = lower(name);
    if (out.size() > 1 && out.back() == '.') out.pop_back();
    return out;
}

HostNames::HostNames(std::vector<std::string> names) {
    for (auto& n : names)
        add(std::move(n));
}

// Listening everywhere admits the loopback names, each interface's address and the machine's name;
// a loopback address admits all the loopback spellings; any other address admits just itself. The
// extra names are added in each case.
HostNames::HostNames(std::string_view listen, const std::vector<std::string>& extra) {
    const bool everywhere = listen.empty() || listen == "0.0.0.0" || listen == "::" || listen == "[::]";
    const bool loopback =
        listen == "localhost" || listen.substr(0, 4) == "127." || listen == "::1" || listen == "[::1]";
    if (everywhere || loopback) {
        add("localhost");
        add("127.0.0.1");
        add("[::1]");
    }
    if (!everywhere) {
        // A bare IPv6 address gets brackets, without which hostName would reject it and add would
        // drop it.
        add(listen.find(':') != std::string_view::npos && listen.front() != '['
                ? "[" + std::string(listen) + "]"
                : std::string(listen));
    } else {
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) == 0) {
            // Frees the list even if add throws.
            const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owned(list, ::freeifaddrs);
            for (const ifaddrs* a = list; a; a = a->ifa_next) {
                // An interface may have no address.
                if (!a->ifa_addr) continue;
                char text[INET6_ADDRSTRLEN] = {};
                if (a->ifa_addr->sa_family == AF_INET) {
                    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
                    if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) add(text);
                } else if (a->ifa_addr->sa_family == AF_INET6) {
                    const auto* in = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
                    if (::inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text))
                        add("[" + std::string(text) + "]");
                }
            }
        }
        // Zero-filled and one byte longer than gethostname is told, so a cut-off name still ends
        // in a null.
        char machine[256] = {};
        if (::gethostname(machine, sizeof machine - 1) == 0 && machine[0] != '\0') {
            add(machine);
            add(std::string(machine) + ".local");
        }
    }
    for (const auto& e : extra)
        add(e);
}

// Malformed names and duplicates are dropped silently.
void HostNames::add(std::string name) {
    std::string n = hostName(name);
    if (!n.empty() && std::find(names_.begin(), names_.end(), n) == names_.end())
        names_.push_back(std::move(n));
}

// A missing or malformed header is refused, since an empty name never matches.
bool HostNames::allowed(std::string_view hostHeader) const {
    const std::string name = hostName(hostHeader);
    return !name.empty() && std::find(names_.begin(), names_.end(), name) != names_.end();
}

} // namespace sb::collector
