/*
 * Holds a file of stored measures and the stage pictures of a content folder to the curve's rules
 * and returns one sorted line per breach. A measures file that cannot be read or parsed gives a
 * single line and ends the check, so the pictures are not compared either.
 */
#include "CurveCheck.h"

#include "PlayerCurve.h"
#include "Report.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace sb {

namespace fs = std::filesystem;

std::vector<std::string> checkCurve(const fs::path& contentDir, const fs::path& measures) {
    std::vector<std::string> out;
    std::ifstream in(measures, std::ios::binary);
    if (!in) return {measures.string() + ": cannot read the player's measures"};
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string digest, error;
    std::vector<bot::PlayerMeasures> all;
    if (!bot::parseMeasures(text, digest, all, error)) return {measures.string() + ": " + error};
    // A digest that differs only adds a line; the stored figures are still checked.
    if (digest != bot::contentDigest(contentDir))
        out.push_back(measures.string() + ": measured on other content; remake it with player --report " +
                      measures.string());
    for (const bot::CurveBreach& b : bot::checkPlayerCurve(all))
        out.push_back(b.where + ": " + b.rule + ": " + b.figures);

    for (const bot::CurveBreach& b : bot::nearDuplicates(bot::usedStagePictures(contentDir)))
        out.push_back(b.where + ": " + b.rule + ": " + b.figures);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace sb
