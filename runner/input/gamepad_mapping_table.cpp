// The mapping strings built into the runner, sorted by controller name: a
// few controller rows that show each form of binding, the row for XInput
// pads, and one row filed under another platform. A fuller table is data
// only: more rows here need no change of code.
#include "runner/input/gamepad_mapping.h"

const char* const g_GamepadMappingTable[] = {
    "03000000300f00000a01000000000000,3 In 1 Conversion Box,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,"
    "platform:Windows,",
    // The same GUID filed under Linux: never found on this system.
    "03000000300f00000a01000000000000,3 In 1 Conversion Box,a:b2,b:b1,x:b3,y:b0,platform:Linux,",
    "03000000c82d00000290000000000000,8BitDo N64,+rightx:b9,-rightx:b4,+righty:b3,-righty:b8,platform:Windows,",
    "xinput,XInput Controller,a:b0,b:b1,back:b6,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b10,"
    "leftshoulder:b4,leftstick:b8,lefttrigger:a2,leftx:a0,lefty:a1,rightshoulder:b5,rightstick:b9,"
    "righttrigger:a5,rightx:a3,righty:a4,start:b7,x:b2,y:b3,platform:Windows",
    "03000000120c00001088000000000000,Xbox Controller,lefttrigger:a2~,righttrigger:a5~,platform:Windows,",
    "03000000bc2000005060000000000000,Xiaomi XMGP01YM,+lefty:+a2,-lefty:-a1,+righty:+a5,-righty:-a4,"
    "platform:Windows,",
    "030000002c3600000100000000000000,Yawman Arrow,+rightx:h0.2,-rightx:h0.8,+righty:h0.4,-righty:h0.1,"
    "lefttrigger:-a4,righttrigger:+a4,platform:Windows,",
    nullptr,
};
