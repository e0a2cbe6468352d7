// Connecting the socket table and the wallpaper's companion link to the
// update, and both to the platform's sockets.
#include "runner/app/net_startup.h"

#include "platform/net/net_calls.h"
#include "platform/net/posix/posix_net.h"
#include "platform/net/tls/tls_transport.h"
#include "runner/app/run_services.h"
#include "runner/app/wallpaper_link.h"
#include "runner/net/network_events.h"
#include "runner/net/reliable_udp.h"
#include "runner/net/socket_table.h"
#include "runner/net/websocket.h"

void Runner_ConnectNetwork() {
    // The calls last for the process, across passes; a test's recording
    // table stays in place.
    if (!PlatformNet_IsInstalled()) PlatformNet_Install(&PosixNet_Calls());
    if (!PlatformNet_IsTransportInstalled()) PlatformNet_InstallTransport(&TlsNet_Transport());
    RunServices& s = Run_Services();
    const RunServices standIns = Run_StandInServices();
    Run_InstallService(s.updatePhases[RUN_PHASE_SOCKETS], standIns.updatePhases[RUN_PHASE_SOCKETS],
                       Network_Update);
    // Nothing without the link, which only wallpaper mode makes.
    Run_InstallService(s.updatePhases[RUN_PHASE_WALLPAPER], standIns.updatePhases[RUN_PHASE_WALLPAPER],
                       Wallpaper_ProcessLink);
    NetworkHooks hooks = Network_Hooks();
    hooks.reliableReceive = Reliable_ReceiveHook;
    hooks.reliableSend = Reliable_SendHook;
    hooks.webSocketUpgrade = WebSocket_UpgradeHook;
    hooks.webSocketSend = WebSocket_SendHook;
    hooks.webSocketConnect = WebSocket_ConnectHook;
    hooks.webSocketPoll = WebSocket_PollHook;
    Network_SetHooks(&hooks);
    Network_SetReliableTimers(Reliable_Timers);
}
