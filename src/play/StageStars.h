#pragma once

#include "core/EventParam.h"
#include "core/StoredKeys.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/util/Color.h"

#include <glm/vec2.hpp>

#include <array>
#include <string>

namespace sb {

// Stars for mastery: a completed stage earns 1 to 3 (docs/content.md, "Stars"), shown on the
// completed panel one by one with a pop; a level's stars are its weakest stage's, its best is
// kept under the stored key "LevelStars", and each star a level earns for the first time pays
// `coinsPerStar` coins. On the canvas (always active), like the knife gauge's reward.
class StageStars : public Component {
public:
    static constexpr const char* kStoredKey = StoredKey::LevelStars;
    static constexpr float kOverfillPoints = 10.f; // above the requirement, in every bucket
    static constexpr int kMaxStoredLevel = 100000;

    // Designer data.
    CompRef<Image> star1, star2, star3;
    Color earnedColor = Color::rgb(0xFFC107);
    Color emptyColor = Color::rgb(0xCFD8DC);
    CompRef<Text> bonusText; // "+N" when new stars pay, hidden otherwise
    int coinsPerStar = 25;
    float pop = 0.3f;      // seconds a star takes to pop in
    float stagger = 0.25f; // between two stars

    // The rule, on its own: the win, a cut kept (a stage of one cut has none to keep, so its win
    // counts), every bucket `kOverfillPoints` over its requirement. A bonus stage gives 3.
    static int starsFor(float overfillPoints, int cutsKept, int cuts, bool bonus);
    // The best stars of `level` in the stored text (one digit per level from level 1; anything
    // but 0..3 reads as 0), and the text with a new best, every other digit kept as it was.
    static int bestOf(const std::string& stored, int level);
    static std::string withBest(std::string stored, int level, int stars);

    int shownStars() const { return shown_; }
    int levelStars() const { return levelStars_; }

    void onCreate() override;
    void onDestroy() override;
    void onFrame() override;

    void LevelCompleted(EventParam p);
    void CurNextLevel(EventParam p);
    void StageLoaded(EventParam p);
    void LastStage(EventParam p);
    void NotLastStage(EventParam p);

private:
    void paint(double now);

    int level_ = 0;     // from the level manager's events
    bool last_ = false; // the stage is the level's last
    bool bonus_ = false;
    int cuts_ = 0;
    int shown_ = 0;      // of the last completed stage
    int levelStars_ = 3; // the weakest stage of this level so far
    double shownAt_ = -1.0;
    std::array<glm::vec2, 3> baseSize_{}; // the stars' sizes as laid out
};

} // namespace sb
