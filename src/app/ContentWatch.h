#pragma once

#include "core/LevelConfig.h"
#include "platform/scene/Ref.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace sb {

class Engine;

// The designer's live reload (`--watch`): the content folder is scanned every kScanFrames
// frames, and when a file under it appears, goes or changes (size or modification time) the
// stage in play is loaded again from the files as they now are, on the same level and stage.
// The new files are first loaded on the side; if the level's record or any of its stages does
// not load, the first problem ("file#/pointer: reason", as the content checker prints it)
// shows on screen and the stage in play stays as it was, playable. The next clean reload
// removes the message.
class ContentWatch {
public:
    static constexpr int kScanFrames = 30;

    explicit ContentWatch(std::filesystem::path contentDir);

    // Called once per frame, after the frame ran.
    void frame(Engine& engine);
    // Scans the folder now; true when something changed since the last scan.
    bool scan();
    // Loads the stage in play again; false (and the problem in error()) when the files do not
    // load or no level is in play.
    bool reload(Engine& engine);

    const std::string& error() const { return error_; }
    int reloads() const { return reloads_; }

private:
    void showError(Engine& engine);

    std::filesystem::path dir_;
    std::map<std::filesystem::path, std::pair<std::filesystem::file_time_type, std::uintmax_t>> files_;
    std::int64_t frames_ = 0;
    std::string error_;
    int reloads_ = 0;
    ObjRef overlay_;
    // The record the stage in play came from before the last reload: objects of the stage being
    // replaced may still point into it until they are gone.
    std::shared_ptr<const LevelConfig> retired_;
};

} // namespace sb
