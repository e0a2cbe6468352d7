// Supplying the instance lists of rooms and objects to the `with` statement
// and to variable access by target in the script runtime. Main thread.
#pragma once

// Installs the room's active list, the objects' lists including descendants,
// the instances changed or (de)activated this phase and the ancestor test
// as the sources `with` walks, and the same with the object lookups as the
// places that variable access by target resolves.
void Object_InstallWithSources();
