// The start-up listing of the service-table entries that are still null or
// at a stand-in, each as "Table.entry".
#pragma once

#include <string>
#include <vector>

// Every pending entry: the hook and service tables of the runner's areas,
// the asset table of each kind, and the resource built-ins still answering
// as for a missing asset ("Builtin.<name>"). Main thread.
std::vector<std::string> Runner_PendingServices();
// Writes the pending entries to the debug console. End of start-up.
void Runner_LogPendingServices();
