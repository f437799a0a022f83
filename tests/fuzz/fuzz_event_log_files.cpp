// libFuzzer target for the event-log files as the game finds them in its data folder: the file
// and its journal, read by the inspector (--print-event-log) and loaded by the client, which
// repairs what it can. The first two bytes say where the file ends and the journal begins. After
// a load the folder must be in one clean state that reads back as what the load kept.
//   scripts/fuzz 60 fuzz_event_log_files

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "analytics/EventLogStore.h"

namespace fs = std::filesystem;

namespace {

const fs::path& folder() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "fuzz-event-log-XXXXXX").string();
        return fs::path(::mkdtemp(pattern.data()));
    }();
    return dir;
}

void write(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t split = std::min<std::size_t>(size - 2, (std::size_t{data[0]} << 8) | data[1]);
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    const fs::path& dir = folder();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        fs::remove_all(e.path(), ec);
    const fs::path file = dir / "tw_an_el5";
    write(file, bytes.substr(0, split));
    if (split < bytes.size()) write(dir / "tw_an_el5.journal", bytes.substr(split));

    (void)sb::readEventLogFiles(file);

    sb::EventLogStore store;
    store.load(dir);
    const sb::EventLogView after = sb::readEventLogFiles(file);
    if (!after.error.empty() || after.events != store.waiting()) __builtin_trap();
    return 0;
}
