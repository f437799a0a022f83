/*
 * Gives each bus event one constant, so raisers and listeners share the same text. The bus finds
 * an event by comparing this text, and its recent-lookup table is keyed by the address of the
 * characters, which stays fixed for a literal. A new name has to be added to the array as well and
 * its size raised: too many entries for the size do not compile, while too few leave empty names
 * at the end.
 */
#pragma once

#include <array>
#include <string_view>

namespace sb {

// The names of every event on the bus. The string, not the field, is an event's identity;
// note that LevelCompleted is raised as "LevelComplected".
struct EventName {
    static constexpr std::string_view PointerDown = "PointerDown";
    static constexpr std::string_view PointerUp = "PointerUp";
    static constexpr std::string_view PointerDrag = "PointerDrag";
    // LevelManager sends the stage's x position in ParamFloat, its StageConfig in ParamStageConfig
    // and the camera transition flag in ParamBool.
    static constexpr std::string_view StageLoaded = "StageLoaded";
    // LevelManager answers this one by raising CameraMoveFinish and enabling the buckets, so the
    // two names are not interchangeable.
    static constexpr std::string_view CameraMovementFinished = "CameraMovementFinished";
    // LevelManager raises this twice a frame, first with the bucket ratio and then with the
    // sandbag ratio, both in ParamFloat.
    static constexpr std::string_view SandAmountChanged = "SandAmountChanged";
    static constexpr std::string_view FirstTear = "FirstTear";
    static constexpr std::string_view IsBonusMu = "IsBonusMu";
    static constexpr std::string_view CandyActive = "CandyActive";
    static constexpr std::string_view LeftKnifeTrigger = "LeftKnifeTrigger";
    static constexpr std::string_view RightKnifeTrigger = "RightKnifeTrigger";
    static constexpr std::string_view KnifeHearts = "KnifeHearts";
    // ParamInt is the level number as counted, so it can pass 30 while the records repeat.
    static constexpr std::string_view CurNextLevel = "CurNextLevel";
    static constexpr std::string_view BucketFillCondition = "BucketFillCondition";
    // LoadLevel puts the number of stages in ParamInt.
    static constexpr std::string_view LevelStageGecis = "LevelStageGecis";
    // ParamInt is the stage's index, counted from 0.
    static constexpr std::string_view CurrentStage = "CurrentStage";
    static constexpr std::string_view LevelStageClear = "LevelStageClear";
    static constexpr std::string_view SandbagUnderPoint = "SandbagUnderPoint";
    static constexpr std::string_view BoardMoveController = "BoardMoveController";
    static constexpr std::string_view BoardDragMove = "BoardDragMove";
    static constexpr std::string_view WinEffect = "WinEffect";
    static constexpr std::string_view LevelCompleted = "LevelComplected";
    static constexpr std::string_view knifeSliderCount = "knifeSliderCount";
    static constexpr std::string_view knifeSliderFull = "knifeSliderFull";
    // Raised in place of StageDegisti when the stage being loaded is the last of its level.
    static constexpr std::string_view LevelDegisti = "LevelDegisti";
    static constexpr std::string_view NewKnifeSpriteWin = "NewKnifeSpriteWin";
    static constexpr std::string_view TearWin = "TearWin";
    static constexpr std::string_view GameFail = "GameFail";
    static constexpr std::string_view LevelFailed = "LevelFailed";
    static constexpr std::string_view FailPanelClose = "FailPanelClose";
    static constexpr std::string_view BucketIsEmpty = "BucketIsEmpty";
    static constexpr std::string_view BucketFull = "BucketFull";
    static constexpr std::string_view SandbagEmpty = "SandbagEmpty";
    static constexpr std::string_view BucketAndSandbagEmpty = "BucketAndSandbagEmpty";
    static constexpr std::string_view SkinsPanelGameStop = "SkinsPanelGameStop";
    static constexpr std::string_view CollectCoins = "CollectCoins";
    static constexpr std::string_view StageDegisti = "StageDegisti";
    static constexpr std::string_view FirstTouch = "FirstTouch";
    static constexpr std::string_view CameraMoveFinish = "CameraMoveFinish";
    // Raised after Restart has asked for the stage again.
    static constexpr std::string_view RestartClick = "RestartClick";
    static constexpr std::string_view SoundClick = "SoundClick";
    static constexpr std::string_view HapticClick = "HapticClick";

    // Every name, in table order (content checks and documentation).
    static constexpr std::array<std::string_view, 42> all = {
        PointerDown,       PointerUp,       PointerDrag,       StageLoaded,           CameraMovementFinished,
        SandAmountChanged, FirstTear,       IsBonusMu,         CandyActive,           LeftKnifeTrigger,
        RightKnifeTrigger, KnifeHearts,     CurNextLevel,      BucketFillCondition,   LevelStageGecis,
        CurrentStage,      LevelStageClear, SandbagUnderPoint, BoardMoveController,   BoardDragMove,
        WinEffect,         LevelCompleted,  knifeSliderCount,  knifeSliderFull,       LevelDegisti,
        NewKnifeSpriteWin, TearWin,         GameFail,          LevelFailed,           FailPanelClose,
        BucketIsEmpty,     BucketFull,      SandbagEmpty,      BucketAndSandbagEmpty, SkinsPanelGameStop,
        CollectCoins,      StageDegisti,    FirstTouch,        CameraMoveFinish,      RestartClick,
        SoundClick,        HapticClick};
};

} // namespace sb
