// What the overlay's harness tests share: the game data placed for a run
// (with an options file beside it when there is one) and a click injected
// through the null window.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/window/null/null_window.h"
#include "runner/app/test_harness.h"

// The game data as the options' bytes; with an options text, written with
// it as "options.ini" into a fresh folder (kept in *folder for the test to
// remove).
inline void OverlayRun_PlaceGame(const std::vector<uint8_t>& data, const std::string& optionsIni,
                                 HarnessOptions* options, std::string* folder) {
    if (optionsIni.empty()) {
        options->gameData = data;
        return;
    }
    char pattern[] = "/tmp/vandrel_overlay_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    *folder = pattern;
    std::ofstream(*folder + "/data.win", std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    std::ofstream(*folder + "/options.ini") << optionsIni;
    options->gameDataPath = *folder + "/data.win";
}

// A left click at the point (window pixels): moved there, pressed, released.
inline void OverlayRun_Click(NullWindowBackend* window, float x, float y) {
    for (WindowEventKind kind : {WindowEventKind::MouseMove, WindowEventKind::MouseButtonDown,
                                 WindowEventKind::MouseButtonUp}) {
        WindowEvent event;
        event.kind = kind;
        event.x = int32_t(x);
        event.y = int32_t(y);
        event.button = kind == WindowEventKind::MouseMove ? 0 : 1;
        window->Inject(event);
    }
}
