// The instance-id table: finds a CInstance by its id. Instance creation enters
// each instance, destruction and room clearing remove it; lookups make no
// liveness check (callers test the instance's flags). Main thread.
#pragma once

#include <cstdint>

struct CInstance;

// Enters the instance under its current id (a second entry for the same id
// shadows nothing: lookups find the one entered first).
void InstanceIds_Add(CInstance* instance);
// Removes the entry of that instance (found by its id); nothing when absent.
void InstanceIds_Remove(CInstance* instance);
// Moves the instance's entry, made under previousId, to its current id (an
// instance whose id changed); nothing when it was not entered.
void InstanceIds_Rekey(CInstance* instance, int32_t previousId);
// Empties the table (the instances themselves are not touched).
void InstanceIds_Clear();
// Number of entries.
int32_t InstanceIds_Count();

// The instance with that id, or null for a negative or absent id.
CInstance* Instance_FindById(int32_t id);
