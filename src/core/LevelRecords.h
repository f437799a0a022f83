#pragma once

#include <filesystem>
#include <string>

namespace sb {

// The level records of the content, "Config/Level1" .. "Config/LevelN". Their number is what the
// content holds, not a constant of the game: N is the highest number of a record file
// resources/Config/LevelN.json (decimal, no leading zeros), found from the folder's file names
// alone, so that counting reads no record. 0 when there is none.
int countLevelRecords(const std::filesystem::path& contentDir);

// The record a level plays: level n uses record n mod count, 0 read as count, so the records
// repeat while the level number keeps counting. Levels below 1 wrap the same way; a count
// below 1 reads as 1.
int levelRecordNumber(int level, int count);

// "Config/Level" + record.
std::string levelRecordPath(int record);

} // namespace sb
