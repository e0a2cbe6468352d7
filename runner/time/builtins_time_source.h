// Registration of the time-source built-ins with the built-in registry.
#pragma once

// Adds the 21 time-source built-ins in their fixed order: time_source_create,
// time_source_destroy, time_source_start, time_source_stop,
// time_source_pause, time_source_resume, time_source_reset,
// time_source_reconfigure, time_source_get_period,
// time_source_get_reps_completed, time_source_get_reps_remaining,
// time_source_get_units, time_source_get_time_remaining,
// time_source_get_state, time_source_get_parent, time_source_get_children,
// time_source_exists, time_seconds_to_bpm, time_bpm_to_seconds, call_later
// and call_cancel. Start-up only, with the "Time.." family.
void Builtins_TimeSource_Register();
