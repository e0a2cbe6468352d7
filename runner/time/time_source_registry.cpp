// The three built-in roots, the registry of script-visible sources by id,
// and the per-frame ticking and processing of the trees.
#include <unordered_map>

#include "runner/time/time_source.h"

namespace {

CTimeSource* g_global = nullptr;
CStatefulTimeSource* g_game = nullptr;
CTimeSource* g_callLater = nullptr;
// Holds plain pointers and owns nothing; the trees own the sources. The call-later root is not
// entered, so its id finds nothing here.
std::unordered_map<int32_t, CTimeSource*> g_registry;

}  // namespace

CTimeSource* TimeSource_Global() {
    return g_global;
}
CStatefulTimeSource* TimeSource_Game() {
    return g_game;
}
CTimeSource* TimeSource_CallLaterRoot() {
    return g_callLater;
}

void TimeSources_CreateBuiltins() {
    // The order of creation fixes the ids: starting from 0, the global root gets 0, the game root
    // 1 and the call-later root 2.
    if (!g_global) g_global = new CTimeSource();
    if (!g_game) {
        g_game = new CStatefulTimeSource();
        g_game->state = TIME_SOURCE_ACTIVE;
    }
    if (!g_callLater) g_callLater = new CTimeSource();
    g_registry.emplace(g_global->id, g_global);
    g_registry.emplace(g_game->id, g_game);
}

void TimeSources_Shutdown() {
    // Emptied first, so the destructors below find no entries to remove.
    g_registry.clear();
    delete g_global;
    delete g_game;
    delete g_callLater;
    g_global = nullptr;
    g_game = nullptr;
    g_callLater = nullptr;
    TimeSource_ResetIds();
}

void TimeSources_TickRealTime(int64_t microseconds) {
    // A negative value cast to unsigned would become an enormous time step.
    if (microseconds < 0) microseconds = 0;
    if (g_global) g_global->Tick(static_cast<uint64_t>(microseconds));
    if (g_callLater) g_callLater->Tick(static_cast<uint64_t>(microseconds));
}

void TimeSources_Step(int64_t frameDeltaMicroseconds) {
    if (!g_global || !g_game || !g_callLater) return;
    // All three trees receive their time before any callback runs, so a callback sees every tree
    // at the same frame.
    g_global->TickChildren();
    g_callLater->TickChildren();
    g_game->Tick(static_cast<uint64_t>(frameDeltaMicroseconds < 0 ? 0 : frameDeltaMicroseconds));
    g_game->TickChildren();
    g_global->Process();
    g_callLater->Process();
    g_game->Process();
}

CTimeSource* TimeSource_Find(int32_t id) {
    auto it = g_registry.find(id);
    return it == g_registry.end() ? nullptr : it->second;
}

void TimeSource_Register(CTimeSource* source) {
    g_registry[source->id] = source;
}

void TimeSource_Unregister(int32_t id) {
    if (id == TIME_SOURCE_GLOBAL_ID || id == TIME_SOURCE_GAME_ID) return;
    g_registry.erase(id);
}

void TimeSource_ForgetDeleted(const CTimeSource* source) {
    auto it = g_registry.find(source->id);
    // The pointer is compared too, so an entry that now belongs to another source under the same
    // id is kept.
    if (it != g_registry.end() && it->second == source) g_registry.erase(it);
}

int32_t TimeSource_CountScriptSources() {
    const int32_t callLater = g_callLater ? static_cast<int32_t>(g_callLater->children.size()) : 0;
    // The 2 stands for the global and game roots, which Unregister refuses to remove.
    return callLater + static_cast<int32_t>(g_registry.size()) - 2;
}
