// The stand-ins for services of subsystems that are not built yet: each does
// nothing, so start-up and shutdown run their whole sequence today. Each is
// made from its row below, which names the area that replaces it, so the
// start-up listing names every stand-in still defined.
#include "runner/app/pending_services.h"

#include "runner/core/hook_listing.h"

#define RUN_STAND_INS(X)                                                              \
    X(PointerState_ClearPending, "gamepads, gestures and touch")                      \
    X(Run_ClearPendingChangesPending, "the queued instance changes")                  \
    X(LoadSave_ClearPendingNamePending, "game save and load")

#define RUN_STAND_IN_BODY(name, area) \
    void name() {}
RUN_STAND_INS(RUN_STAND_IN_BODY)
#undef RUN_STAND_IN_BODY

void Run_ListStandIns(HookListing& listing) {
#define RUN_STAND_IN_NOTE(name, area) listing.Note("StandIn", #name, true, area);
    RUN_STAND_INS(RUN_STAND_IN_NOTE)
#undef RUN_STAND_IN_NOTE
}
