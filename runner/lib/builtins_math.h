// Registration of the numeric built-ins with the built-in registry, in the
// runs the math family enters them.
#pragma once

// Adds abs .. median (the rounding, power, trigonometry and statistics run).
// Start-up only.
void Builtins_MathNumeric_Register();
// Adds clamp and lerp. Start-up only.
void Builtins_MathClampLerp_Register();
// Adds point_distance .. angle_difference (the geometry run with
// math_set_epsilon and math_get_epsilon). Start-up only.
void Builtins_MathGeometry_Register();
// Sets the comparison tolerance as math_set_epsilon does: 0 <= x < 1 is
// taken (0 as 1e-11); anything else, NaN included, is ignored.
void Math_SetEpsilon(double x);
