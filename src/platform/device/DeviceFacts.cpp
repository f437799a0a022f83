/*
 * Collects facts about the device from environment variables, small system files and uname, and
 * makes two identifiers. DeviceFacts::read() fills a record through the helpers, each with its own
 * fallback, and then hands it to the backend, which has the last word. The identifier functions
 * work apart from it and keep a random UUID in the data folder where they need one, checking its
 * form when they read it back. Nothing is held in memory between calls, so each call reads its
 * sources again.
 */
#include "platform/device/DeviceFacts.h"

#include "platform/serial/AtomicFile.h"

#include <sys/utsname.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace sb {

namespace fs = std::filesystem;

namespace {

// A missing or unreadable file gives an empty string, just like a blank first line, so callers
// need only test for empty.
std::string firstLine(const fs::path& p) {
    std::ifstream in(p);
    std::string line;
    if (in) std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

// Leading digits are enough: "4400000 kHz" gives 4400000. Empty text, a leading space or a number
// too large for long long gives the fallback.
long long readNumber(const fs::path& p, long long fallback) {
    const std::string s = firstLine(p);
    long long v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() ? v : fallback;
}

std::string osRelease() {
    std::ifstream in("/etc/os-release");
    std::string line;
    while (in && std::getline(in, line)) {
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            std::string v = line.substr(12);
            // Strips the quotes around the value; the size test keeps a single quote character
            // from counting as both ends.
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            return v;
        }
    }
    return "Linux";
}

int cpuMHz() {
    // The maximum frequency where cpufreq exists (kHz), else the current one from /proc.
    const long long khz = readNumber("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", -1);
    // A reading of 4400000 kHz gives 4400 MHz; zero or the -1 fallback goes on to /proc/cpuinfo.
    if (khz > 0) return static_cast<int>(khz / 1000);
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (in && std::getline(in, line)) {
        if (line.rfind("cpu MHz", 0) == 0) {
            const auto colon = line.find(':');
            // atof skips the blank after the colon and the cast drops the fraction, so "cpu MHz :
            // 2399.998" gives 2399.
            if (colon != std::string::npos) return static_cast<int>(std::atof(line.c_str() + colon + 1));
        }
    }
    return 0;
}

int graphicsMemory() {
    std::error_code ec;
    // With the error code a missing folder ends the loop instead of throwing. The first card that
    // reports a positive amount is used.
    for (fs::directory_iterator it("/sys/class/drm", ec), end; it != end && !ec; it.increment(ec)) {
        const long long bytes = readNumber(it->path() / "device" / "mem_info_vram_total", -1);
        if (bytes > 0) return static_cast<int>(bytes / (1024 * 1024));
    }
    return 0; // no dedicated graphics memory to report
}

float battery() {
    std::error_code ec;
    for (fs::directory_iterator it("/sys/class/power_supply", ec), end; it != end && !ec; it.increment(ec)) {
        // Mains adapters are listed in this folder too, so the type is checked first. A capacity
        // of 85 gives 0.85, and a value outside 0 to 100 moves on to the next entry.
        if (firstLine(it->path() / "type") != "Battery") continue;
        const long long pct = readNumber(it->path() / "capacity", -1);
        if (pct >= 0 && pct <= 100) return static_cast<float>(pct) / 100.f;
    }
    return -1.f;
}

std::string newUuid() {
    std::random_device rd;
    std::uniform_int_distribution<unsigned> byte(0, 255);
    unsigned char b[16];
    for (auto& x : b)
        x = static_cast<unsigned char>(byte(rd));
    // Keeps the low four bits and sets the high four to 4: 0xab becomes 0x4b.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40); // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80); // RFC 4122 variant
    // 32 hex digits, 4 dashes and the terminating zero.
    char out[37];
    std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return out;
}

// Checks the form only, in either letter case, so a kept file that is empty or cut short counts as
// no id and is replaced.
bool isUuid(const std::string& s) {
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash != (s[i] == '-')) return false;
        if (!dash && !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

} // namespace

DeviceFacts DeviceFacts::read() {
    DeviceFacts f;
    const char* installer = std::getenv("SANDBAG_INSTALLER");
    f.installer = installer && *installer ? installer : "local";
    std::string model = firstLine("/sys/devices/virtual/dmi/id/product_name");
    if (model.empty() || model == "None") {
        utsname u{};
        model = uname(&u) == 0 ? std::string(u.machine) + " PC" : "PC";
    }
    f.deviceModel = model;
    utsname u{};
    f.operatingSystem =
        osRelease() + (uname(&u) == 0 ? std::string(" (") + u.sysname + " " + u.release + ")" : "");
    f.graphicsMemoryMB = graphicsMemory();
    f.cpuFrequencyMHz = cpuMHz();
    f.batteryLevel = battery();
    if (const char* api = std::getenv("SANDBAG_ANDROID_API_LEVEL")) {
        int v = 0;
        const std::string_view s(api);
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        // The whole text must be a positive number: "33" is taken, while "33x", "0" or an empty
        // value leaves the default.
        if (ec == std::errc() && p == s.data() + s.size() && v > 0) f.androidApiLevel = v;
    }
    // Must stay last, because the backend overwrites what was read above.
    backend::describeDevice(f);
    return f;
}

std::string advertisingIdentifier(const fs::path& dataDir) {
    if (dataDir.empty()) return newUuid();
    const fs::path file = dataDir / "advertising_id";
    const std::string kept = firstLine(file);
    if (isUuid(kept)) return kept;
    const std::string id = newUuid();
    writeFileAtomically(file, id + "\n");
    return id;
}

std::string deviceUniqueIdentifier(const fs::path& dataDir) {
    std::string id;
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        id = firstLine(path);
        if (!id.empty()) break;
    }
    if (id.empty()) {
        // No machine to name: this installation is the device. The kept id is hashed like a
        // machine id, so the udid has the same form everywhere.
        const fs::path file = dataDir / "device_id";
        id = dataDir.empty() ? std::string() : firstLine(file);
        if (!isUuid(id)) {
            id = newUuid();
            if (!dataDir.empty()) writeFileAtomically(file, id + "\n");
        }
    }
    // FNV-1a over an app-specific prefix: stable per machine, unrelated to the raw id.
    std::uint64_t h = 1469598103934665603ull;
    for (char c : std::string("sandbag-udid:") + id) {
        // The cast keeps a byte above 127 from being sign-extended into the upper bits of the
        // hash.
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    // Zero padding makes the text 16 digits for any hash, plus the terminating zero.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

} // namespace sb
