// The pause menu's layout, shared by its Step (hit tests) and its Draw GUI:
// every position is worked out from the instance's variables. Hit boxes are
// inclusive.
#pragma once

#include <cstdint>

#include "game/game_code.h"
#include "game/ui/menu_widgets.h"

namespace game::pause_menu {

constexpr int32_t kGuiWidth = 1920;
constexpr int32_t kGuiHeight = 1080;
constexpr int32_t kEscape = 27;
// The settings panel's column right of menu_x, and its rows.
constexpr double kPanelOffset = 360;
constexpr double kSliderSpacing = 75;
constexpr double kButtonPad = 15;
// The sliders take clicks above kLiveAbove; the panel is drawn above kVisibleAbove.
constexpr double kLiveAbove = 0.1;
constexpr double kVisibleAbove = 0.01;
constexpr double kEase = 0.12;
// The confirmation's answers: boxes from kAnswerNear to kAnswerFar either side
// of menu_x, kAnswerHalf above and below kAnswerRow; the question above them.
constexpr double kAnswerNear = 20;
constexpr double kAnswerFar = 140;
constexpr double kAnswerRow = 920;
constexpr double kAnswerHalf = 25;
constexpr double kQuestionRow = 820;
constexpr double kTitleRow = 260;
constexpr const char* kYesText = game::Drawn("ДА");
constexpr const char* kNoText = game::Drawn("НЕТ");

using menu::Box;

double Real(vnl::Frame& f, const LinkRecord& variable);
int32_t Count(vnl::Frame& f, const vnl::Value& array);
vnl::Value MenuFont();
// The left edge of the settings panel at its final place.
double PanelColumn(vnl::Frame& f);
double SliderTop(vnl::Frame& f, int32_t i);
// Slider i's bar with its left edge at left.
menu::SliderBar Bar(vnl::Frame& f, int32_t i, double left);
double ButtonCentre(vnl::Frame& f, int32_t i);
Box YesBox(vnl::Frame& f);
Box NoBox(vnl::Frame& f);

}  // namespace game::pause_menu
