#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace sb::preview {

// Every stage of every level on one picture, so a designer compares a level's stages side by
// side and sees the difficulty curve at a glance: one block per level (its stages left to right),
// blocks in reading order, each tile shrunk and labelled "Level N · stage K".
class ContactSheet {
public:
    static constexpr int kTileWidth = 135;
    static constexpr int kTileHeight = 240;
    static constexpr int kLabelHeight = 20; // band under each tile
    static constexpr int kTileGap = 6;      // between the tiles of a level
    static constexpr int kBlockPadding = 8; // inside a level's block
    static constexpr int kBlockGap = 12;    // between blocks, and the sheet's margin

    struct Box {
        int x = 0, y = 0, width = 0, height = 0;
    };
    struct Layout {
        int width = 0, height = 0;
        int columns = 0;         // level blocks per row
        std::vector<Box> blocks; // one per level, in the order given
        int blockWidth = 0;      // fits the level with the most stages
    };

    // Block columns are chosen so the sheet comes out roughly square: a long strip of 30 levels
    // would be far too tall to look at, and too tall for most image viewers.
    static Layout plan(const std::vector<int>& stagesPerLevel);
    // Where stage `stage` (0-based) of a level's block goes.
    static Box tile(const Box& block, int stage);
    static Box label(const Box& block, int stage);

    // Shrinks one stage's view (RGBA, top row first) to a tile and keeps it. False with a reason.
    // `label` replaces the tile's "Level N · stage K" (sheets of other moments than stages).
    bool add(int level, int stage, int width, int height, std::span<const std::uint8_t> rgba,
             std::string& error, std::string label = {});
    bool empty() const { return levels_.empty(); }
    // Lays out everything added so far and writes it as a PNG.
    bool write(const std::filesystem::path& file, std::string& error) const;

private:
    struct Tile {
        int stage = 0;
        std::string label;
        std::vector<std::uint8_t> rgba; // kTileWidth × kTileHeight
    };
    std::map<int, std::vector<Tile>> levels_;
};

} // namespace sb::preview
