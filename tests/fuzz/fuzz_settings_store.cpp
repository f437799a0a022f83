// libFuzzer target for the settings store: the input is the bytes of settings.db. Printing reads
// it without changing it; the game opens it (setting it aside when damaged) and writes to it.

#include "platform/log/Log.h"
#include "platform/storage/StoredSettings.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path dir =
        fs::temp_directory_path() / ("sandbag-fuzz-settings-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        std::ofstream out(dir / sb::StoredSettings::kFileName, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    sb::Log log;
    {
        sb::StoredSettings inspected;
        (void)inspected.inspect(dir, log);
        (void)inspected.all();
    }
    sb::StoredSettings settings;
    if (settings.open(dir, log)) {
        (void)settings.all();
        {
            sb::StoredSettings::Batch batch(settings);
            settings.setInt("CurrentGold", 5);
            settings.setString("ZenkStorePlayerData", "1:1:1|");
        }
        settings.deleteKey("Level");
    }
    settings.close();
    return 0;
}
