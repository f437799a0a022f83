#include "platform/backend/Backend.h"
#include "platform/backend/web/BrowserStorage.h"
#include "platform/device/DeviceFacts.h"

#include <emscripten.h>

#include <cctype>
#include <cstdlib>
#include <memory>

// What the page knows of where it runs, from the browser's client hints where it gives them,
// else from its user-agent text: [browser name, major version, system under it, device model],
// as one string of four tab-separated fields (malloc'ed; the caller frees it).
// clang-format off
EM_JS(char*, sb_browser_facts, (), {
    var ua = navigator.userAgent || "";
    var hints = navigator.userAgentData;
    var browser = "browser", version = 0, system = "", model = "";
    var brands = hints && hints.brands ? hints.brands.filter(function(b) {
        return !/not.?a.?brand/i.test(b.brand);
    }) : [];
    var named = brands.find(function(b) { return b.brand !== "Chromium"; }) || brands[0];
    if (named) {
        browser = named.brand;
        version = parseInt(named.version, 10) || 0;
    } else {
        var m = new RegExp("(Firefox|Edg|OPR|Chrome|Version)/([0-9]+)").exec(ua);
        if (m) {
            browser = m[1] === "Version" ? "Safari" : m[1] === "Edg" ? "Edge" : m[1] === "OPR" ? "Opera" : m[1];
            version = parseInt(m[2], 10);
        }
    }
    var os = /Android [0-9.]+|iPhone OS [0-9_]+|CPU OS [0-9_]+|Windows NT [0-9.]+|Mac OS X [0-9_.]+|CrOS|Linux/.exec(ua);
    system = os ? os[0].replace(/_/g, ".").replace(/^(iPhone|CPU) OS/, "iOS") : (hints && hints.platform) || "unknown";
    var android = new RegExp("Android [^;)]*; ([^;)]+)[)]").exec(ua);
    model = android && android[1] !== "K" ? android[1] : /iPhone|iPad/.exec(ua) ? /iPhone|iPad/.exec(ua)[0] : (hints && hints.mobile ? "phone" : "computer");
    var text = [browser, String(version), system, model].map(function(s) { return s.split(String.fromCharCode(9)).join(" "); }).join(String.fromCharCode(9));
    var size = lengthBytesUTF8(text) + 1;
    var out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});
// clang-format on

namespace sb::backend {

const char* name() {
    return "web";
}

// The memory file system is gone with the page: the file's new state goes to localStorage now,
// synchronously, so a write that was reported saved survives a reload or a killed renderer.
std::string fileChanged(const std::filesystem::path& path) {
    return web::mirrorFile(path);
}

// localStorage holds about 5 MB of text for the whole page, and a file goes in as base64 (4/3 of
// its size): 1 MiB of log takes about 1.4 MB of it and leaves the rest to the other files. Each
// change of a file copies the whole file into storage.
GrowingFileLimits growingFileLimits() {
    return {std::size_t{1} << 20, true};
}

// In a browser the platform is the browser: "os" is its name in lower case ("chrome", "safari")
// and "os_version" its major version; the system under it and the device model go to the facts
// of the install event. /proc and /etc of the page's memory file system tell nothing.
void describeDevice(DeviceFacts& facts) {
    const std::unique_ptr<char, decltype(&std::free)> raw(sb_browser_facts(), &std::free);
    std::string fields[4];
    std::size_t n = 0;
    for (const char* c = raw.get(); *c && n < 4; ++c) {
        if (*c == '\t') {
            ++n;
        } else {
            fields[n] += *c;
        }
    }
    std::string os = fields[0];
    for (char& c : os)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : os)
        if (c == ' ') c = '-';
    facts.os = os.empty() ? "browser" : os;
    facts.androidApiLevel = std::atoi(fields[1].c_str());
    facts.operatingSystem = fields[2] + " (" + fields[0] + " " + fields[1] + ")";
    facts.deviceModel = fields[3];
    facts.graphicsMemoryMB = 0;
    facts.cpuFrequencyMHz = 0;
    facts.batteryLevel = -1.f;
}

} // namespace sb::backend
