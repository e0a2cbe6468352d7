// The main menu's layout, shared by its Step (hit tests) and its Draw GUI:
// every position is worked out afresh from the instance's variables.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "game/game_code.h"
#include "game/ui/menu_widgets.h"

namespace game::main_menu {

constexpr int32_t kGuiWidth = 1920;
constexpr int32_t kGuiHeight = 1080;
// Panel column to the right of the button texts, slider rows, the gap
// below the last slider to the delete-save button, and the answer row.
constexpr double kPanelOffset = 560;
constexpr double kSliderSpacing = 75;
constexpr double kDeleteGap = 40;
constexpr double kAnswerGap = 100;
constexpr double kNoOffset = 140;
constexpr double kHitPad = 15;
// Panels take input above kLiveAbove and are drawn above kVisibleAbove.
constexpr double kLiveAbove = 0.1;
constexpr double kVisibleAbove = 0.01;
constexpr double kEase = 0.12;
constexpr const char* kRoomKind = "ink";
constexpr int32_t kRoomSteps = 200;
constexpr const char* kDeleteText = game::Drawn("УДАЛИТЬ СОХРАНЕНИЕ");
constexpr const char* kWarningText = game::Drawn("Прогресс будет утерян");
constexpr const char* kYesText = game::Drawn("ДА");
constexpr const char* kNoText = game::Drawn("НЕТ");

using menu::Box;

double Real(vnl::Frame& f, const LinkRecord& variable);
vnl::Value MenuFont();
int32_t Count(vnl::Frame& f, const vnl::Value& array);
// The column of the settings panel and the confirmation (final position).
double PanelColumn(vnl::Frame& f);
double SliderTop(vnl::Frame& f, int32_t i);
double DeleteCentre(vnl::Frame& f);
double AnswerCentre(vnl::Frame& f);
// A text's hit box: from x to x + its width + 15, its height centred on centre.
Box TextBox(vnl::Frame& f, double x, double centre, const vnl::Value& text);

}  // namespace game::main_menu
