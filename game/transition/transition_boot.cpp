// The boot and ending objects: each waits (60 steps in the boot room, 500 in
// the ending room) and then blends into the main menu through "blizzard".
#include "game/game_code.h"

VNL_VAR(alarm);

namespace {

constexpr int32_t kBootWait = 60;
constexpr int32_t kEndingWait = 500;
constexpr int32_t kMenuBlendSteps = 200;

void ToMainMenu(vnl::Frame& f) {
    vnl::Call(f, vnl_self_vnl_Script_room_goto_transition, game::AssetRef(game::AssetType::Room, game::rm_main_menu),
              "blizzard", kMenuBlendSteps, vnl::Value());
}

}  // namespace

void vnl_Object_obj_init_tr_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_init_tr_Create_0", self, other);
    vnl::SetElement(f, vnl_var_alarm, 0, kBootWait);
}

void vnl_Object_obj_init_tr_Alarm_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_init_tr_Alarm_0", self, other);
    ToMainMenu(f);
}

void vnl_Object_obj_outro_tr_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_outro_tr_Create_0", self, other);
    vnl::SetElement(f, vnl_var_alarm, 0, kEndingWait);
}

void vnl_Object_obj_outro_tr_Alarm_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_outro_tr_Alarm_0", self, other);
    ToMainMenu(f);
}
