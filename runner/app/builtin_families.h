// The registrars of the built-in families, called in a fixed order by
// InitVNLFunctions. The order fixes the built-in indices that compiled code
// is linked against, so a family's built-ins are added only from its row.
#pragma once

class HookListing;

// Registers every built-in family in its fixed order, logging each family's
// name on the start-up console. Called once per pass while the game data is
// pre-scanned.
void InitVNLFunctions();
// Installs start-up's hooks in the game-data reader: InitVNLFunctions after
// the first header, and the header's game speed into the frame timer. Called
// before every pre-scan.
void Startup_InstallGameFileHooks();
// Notes for the start-up listing what the families still leave out: the
// networking registrar while it registers nothing ("Registrar.<name>"), the miscellaneous
// names and vnl_release_mode not registered ("Unregistered.<name>") and
// ds_grid_to_mp_grid while it has its stand-in body, each with the area that
// brings it.
void BuiltinFamilies_ListPending(HookListing& listing);

// One registrar per family; each adds its built-ins with Function_Add.
// Families that have no built-ins yet keep an empty registrar so that their
// place in the order stays fixed.
void Function_Game_Register();
void Function_Math_Register();
void Function_Graphic_Register();
void Function_File_Register();
void Function_Resource_Register();
// Ends with Function_Gesture_Register.
void Function_Interaction_Register();
void Function_Gesture_Register();
void Function_3D_Register();
void Function_Particle_Register();
// Also calls Function_FlexPanel_Register.
void Function_Misc_Register();
void Function_FlexPanel_Register();
void Function_TimeSource_Register();
void Function_DS_Register();
void Function_Sound_Register();
void Function_Physics_Register();
// Fills the gamepad mapping database; the gamepad built-ins are to come.
void Function_Gamepad_Register();
void Function_Buffer_Register();
void Function_VertexBuffer_Register();
void Function_Network_Register();
void Function_Shader_Register();
void Function_VertexFormat_Register();
// Ends with the stub names of other platforms and
// VM_RegisterInternalFunctions.
void Function_Platform_Register();
// The Windows 8 and Windows UWP stub names.
void Function_WindowsPlatform_Register();
void Room_Layers_Register();
void Function_Rollback_Register();
void Function_Wallpaper_Register();

// Re-point ds_grid_get/ds_grid_set and the vertex writers at their checked
// (true) or unchecked forms with Function_Replace. The registry calls both
// through its release-mode hook, which InitVNLFunctions installs.
void DsGrid_SelectAccessors(bool checked);
