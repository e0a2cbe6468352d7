// The start-up listing of the service-table entries that are still null or
// at a stand-in, each as "Table.entry", with the area that brings it where
// one is named.
#pragma once

#include <string>
#include <vector>

// Every pending entry: the hook and service tables of the runner's areas and
// their single hooks, the stand-ins ("StandIn.<name>"), the registrars that
// register nothing ("Registrar.<name>"), the family names not registered
// ("Unregistered.<name>"), the chunk readers still pending
// ("ChunkReader.<tag>"), the game code's links to no callable
// ("UnresolvedLink.<name>"), the asset table of each kind and the resource
// built-ins still answering as for a missing asset ("Builtin.<name>").
// Main thread.
std::vector<std::string> Runner_PendingServices();
// The tables whose member list does not name each of their members once
// (empty when every table is listed whole).
std::vector<std::string> Runner_ServiceListingMismatches();
// Writes the pending entries to the debug console, one line per table and
// area. End of start-up.
void Runner_LogPendingServices();
