#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace sb {

// What the platform tells about the device, read from what Linux offers (/proc, /sys,
// /etc/os-release) with fallbacks where a fact is not available. Environment variables
// SANDBAG_INSTALLER and SANDBAG_ANDROID_API_LEVEL override the two facts a desktop cannot know.
struct DeviceFacts {
    std::string installer; // the package that installed the game
    std::string deviceModel;
    std::string operatingSystem; // name and version text
    int graphicsMemoryMB = 0;
    int cpuFrequencyMHz = 0;
    float batteryLevel = -1.f; // 0..1, -1 when unknown
    // The platform's name and version as events carry them ("os", "os_version"): a phone's
    // system and its API level, or the browser the page runs in and its major version.
    std::string os = "android";
    int androidApiLevel = 34;

    static DeviceFacts read();
};

// The advertising identifier: a random UUID made once per installation and kept in the data
// folder ("advertising_id"); without a data folder a fresh one per run.
std::string advertisingIdentifier(const std::filesystem::path& dataDir);

// The device's unique identifier: an app-specific hash of the machine id, never the raw id. A
// platform without a machine id (a browser) gets a random id made once per installation and kept
// in the data folder ("device_id"), so that every install counts as its own device; without a
// data folder a fresh one per run.
std::string deviceUniqueIdentifier(const std::filesystem::path& dataDir);

} // namespace sb

// What the platform's backend adds (platform/backend/desktop, platform/backend/web implement it).
namespace sb::backend {

// Overwrites the facts the platform knows better than the files a Linux system offers (the
// browser's name, version and the system under it); leaves the rest as read.
void describeDevice(DeviceFacts& facts);

} // namespace sb::backend
