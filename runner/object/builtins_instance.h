// The instance built-in variables (x, y, speed, sprite_index, alarm, path and
// time-line fields, phy_*, layer, ...) for the built-in variable registry.
#pragma once

// Registers every instance built-in variable, in its fixed order, through
// Variable_BuiltIn_Add. The registry's instance registrar: install it as the
// instance member of BuiltinVariableRegistrars before Variable_BuiltIn_Init.
void Variable_BuiltIn_RegisterInstance();
