// Rooms, instances and the main loop end to end through the in-process
// harness, with authoring-layer events: the order of a room's start and end
// events, room switches, the game's end and the first frame's time.
#include "tests/room/lifecycle_support.h"

#include <atomic>
#include <cmath>
#include <sstream>

#include "runner/app/frame_timer.h"
#include "runner/core/jobs.h"
#include "runner/core/memory_manager.h"
#include "runner/core/reference.h"
#include "runner/core/room.h"
#include "runner/data/ds_table.h"
#include "runner/room/layer.h"
#include "runner/sprite/read_png.h"
#include "runner/time/time_source.h"
#include "runner/vm/authoring_ds.h"
#include "runner/vm/vm_call.h"
#include "tests/support/call_registered.h"
#include "runner/vm/vnl_exception.h"
#include "runner/core/shared_string.h"

VNL_FUNC(call_later);
VNL_VAR(depth);
VNL_VAR(current_time);
VNL_VAR(current_year);
VNL_VAR(current_month);
VNL_VAR(current_day);
VNL_VAR(current_hour);
VNL_VAR(current_second);
VNL_FUNC(game_set_speed);
VNL_FUNC(ds_grid_create);
VNL_FUNC(ds_grid_set);
VNL_FUNC(ds_grid_get);
VNL_FUNC(ds_list_create);
VNL_FUNC(ds_list_add);
VNL_FUNC(ds_list_size);
VNL_FUNC(ds_list_find_value);
VNL_FUNC(ds_map_create);
VNL_FUNC(ds_map_add_list);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(ds_map_is_list);
VNL_FUNC(ds_stack_create);
VNL_FUNC(ds_stack_push);
VNL_FUNC(ds_stack_pop);
VNL_VAR(my_grid);
VNL_VAR(my_map);
VNL_VAR(my_stack);
VNL_VAR(delta_time);
VNL_VAR(fps);
VNL_VAR(x);
VNL_VAR(async_load);
VNL_FUNC(randomize);
VNL_FUNC(random);
VNL_FUNC(alarm_get);
VNL_FUNC(alarm_set);

namespace room_lifecycle_harness_tests {

namespace {

using namespace lifecycle;

databuild::Description OneRoom(std::vector<databuild::RoomInstance> instances,
                               std::vector<databuild::ObjectDescription> objects = {ObjectA(), ObjectB()}) {
    databuild::Description game;
    game.header->roomOrder = {0};
    game.objects = std::move(objects);
    databuild::RoomDescription room;
    room.name = "rm_first";
    std::vector<int32_t> ids;
    for (const databuild::RoomInstance& r : instances) ids.push_back(r.id);
    room.instances = std::move(instances);
    room.layers = {InstanceLayer("Instances", 1, 0, ids)};
    databuild::RoomDescription other;
    other.name = "rm_other";
    game.rooms = std::vector<databuild::RoomDescription>{room, other};
    return game;
}

// An instance changed to another object in its create event is that object
// by the game-start event.
TEST_F(LifecycleRun, ObjectChangedInCreateGetsTheNewObjectsGameStart) {
    g_hooks["Object_obj_a_Create_0"] = [](vnl::Frame&, CInstance* self) {
        if (self->id == 100001) Command_InstanceChange(self, 1, false);
    };
    ASSERT_TRUE(Start(OneRoom({Record(100001, 0), Record(100002, 0)})));
    EXPECT_EQ(Count("Object_obj_b_Other_2:100001"), 1);
    EXPECT_EQ(Count("Object_obj_a_Other_2:100001"), 0);
    EXPECT_EQ(Count("Object_obj_a_Other_2:100002"), 1);
    EXPECT_EQ(harness_.Stop(), 0);
}

// A room_goto in a create event: the creation codes that would run after it
// are skipped (the events go through the dispatcher's own room-change rule,
// which sends nothing to the later instances of this room).
TEST_F(LifecycleRun, RoomGotoInCreateSkipsLaterCreationCodes) {
    std::vector<databuild::RoomInstance> records;
    for (int32_t id : {100001, 100002, 100003}) {
        databuild::RoomInstance r = Record(id, 0);
        r.creationCode = kCreationCode;
        r.preCreationCode = kPreCreationCode;
        records.push_back(r);
    }
    g_hooks["Object_obj_a_Create_0"] = [](vnl::Frame&, CInstance* self) {
        if (self->id == 100002) Command_RoomGoto(1);
    };
    ASSERT_TRUE(Start(OneRoom(records)));
    const std::vector<std::string> expected = {
        "Object_obj_a_PreCreate_0:100001", "Room_pre_creation_code:100001",
        "Object_obj_a_Create_0:100001",    "Room_creation_code:100001",
        "Object_obj_a_PreCreate_0:100002", "Room_pre_creation_code:100002",
        "Object_obj_a_Create_0:100002",    "Object_obj_a_Other_5:100001",
        "Object_obj_a_Other_5:100002",     "Object_obj_a_Other_5:100003"};
    ASSERT_GE(lifecycle::g_trace.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lifecycle::g_trace.begin(), lifecycle::g_trace.begin() + long(expected.size())), expected);
    EXPECT_EQ(g_RunRoom.currentRoom, 1);
    EXPECT_EQ(harness_.Stop(), 0);
}

// At the game's end a persistent instance gets its game-end and clean-up
// events once each.
TEST_F(LifecycleRun, GameEndCleansUpAPersistentInstanceOnce) {
    ASSERT_TRUE(Start(OneRoom({Record(100001, 0)}, {ObjectA(true), ObjectB()})));
    harness_.StepFrames(2);
    EXPECT_EQ(harness_.Stop(), 0);
    EXPECT_EQ(Count("Object_obj_a_Other_3:100001"), 1);
    EXPECT_EQ(Count("Object_obj_a_CleanUp_0:100001"), 1);
}

// room_goto to a room the room order leaves out enters it.
TEST_F(LifecycleRun, RoomGotoEntersARoomMissingFromTheOrder) {
    g_hooks["Object_obj_a_Step_0"] = [](vnl::Frame&, CInstance*) {
        if (g_RunRoom.currentRoom == 0) Command_RoomGoto(1);
    };
    ASSERT_TRUE(Start(OneRoom({Record(100001, 0)}, {ObjectA(true), ObjectB()})));
    harness_.StepFrames(2);
    EXPECT_EQ(g_RunRoom.currentRoom, 1);
    EXPECT_NE(Instance_FindById(100001), nullptr);
    EXPECT_EQ(harness_.Stop(), 0);
}

// game_end(3) in a Game End event after game_end(5): one marker, code 5.
TEST_F(LifecycleRun, GameEndInsideTheGameEndEventChangesNothing) {
    g_hooks["Object_obj_a_Step_0"] = [](vnl::Frame&, CInstance*) { Command_GameEnd(5); };
    g_hooks["Object_obj_a_Other_3"] = [](vnl::Frame&, CInstance*) { Command_GameEnd(3); };
    g_hooks["Object_obj_a_Other_5"] = [](vnl::Frame&, CInstance*) { Command_GameEnd(4); };
    ASSERT_TRUE(Start(OneRoom({Record(100001, 0)})));
    harness_.StepFrames(3);
    EXPECT_EQ(harness_.Stop(), 5);
    EXPECT_EQ(Count("Object_obj_a_Other_3:100001"), 1);
    size_t markers = 0;
    for (size_t at = Text().find("###game_end###"); at != std::string::npos;
         at = Text().find("###game_end###", at + 1)) {
        ++markers;
    }
    EXPECT_EQ(markers, 1u) << Text();
    EXPECT_NE(Text().find("###game_end###5\n"), std::string::npos);
}

// A one-second call_later made while the game starts slowly (the create
// event takes five seconds) fires after one second of frames.
TEST_F(LifecycleRun, CallLaterFromASlowStartWaitsForItsSecond) {
    g_hooks["Object_obj_a_Create_0"] = [this](vnl::Frame& f, CInstance*) {
        vnl::Call(f, vnl_fn_call_later, 1, TIME_SOURCE_SECONDS, vnl::Method(f, vnl_Script_ping), false);
        harness_.Advance(5'000'000);
    };
    ASSERT_TRUE(Start(OneRoom({Record(100001, 0)})));
    harness_.StepFrames(1);
    EXPECT_EQ(Count("ping"), 0);
    harness_.StepFrames(50);  // 51 frames at 60 a second
    EXPECT_EQ(Count("ping"), 0);
    harness_.StepFrames(20);
    EXPECT_EQ(Count("ping"), 1);
    EXPECT_EQ(harness_.Stop(), 0);
}

// A persistent instance taken to another room and back twice goes back to
// its element's layer each time: no empty depth layer is left behind.
TEST_F(LifecycleRun, CarriedInstanceLeavesNoEmptyDynamicLayer) {
    g_hooks["Object_obj_a_Step_0"] = [](vnl::Frame&, CInstance*) {
        Command_RoomGoto(g_RunRoom.currentRoom == 0 ? 1 : 0);
    };
    databuild::ObjectDescription a = ObjectA(true);
    a.depth = 50;
    ASSERT_TRUE(Start(OneRoom({Record(100001, 0)}, {a, ObjectB()})));
    harness_.StepFrames(4);
    ASSERT_EQ(g_RunRoom.currentRoom, 0);
    int32_t layers = 0, empty = 0;
    for (RoomLayer* layer = Room_Current->firstLayer; layer; layer = layer->next) {
        ++layers;
        if (layer->dynamic && layer->elementCount == 0) ++empty;
    }
    EXPECT_EQ(empty, 0);
    EXPECT_EQ(layers, 1);
    LayerInstanceElement* element = Room_Current->instanceElementMap.Get(100001);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->layer->id, 1);
    EXPECT_EQ(harness_.Stop(), 0);
}

// Speeds and ports no integer holds, from the file and from game_set_speed,
// run frames in range: the speed is clamped (NaN keeps it) and the port
// union is summed in 64 bits.
TEST_F(LifecycleRun, SpeedsAndPortsOutOfRangeRunFramesInRange) {
    struct Case {
        double value;
        int32_t type;  // 0 frames a second, 1 microseconds a frame
        double speed;  // afterwards
    };
    static const Case cases[] = {
        {1e10, 0, FrameTimer::kMaxSpeed},
        {1e300, 1, FrameTimer::kMinSpeed},
        {std::nan(""), 0, FrameTimer::kMinSpeed},
        {1e-300, 0, FrameTimer::kMinSpeed},
        {30, 0, 30},
        {std::nan(""), 1, 30},
    };
    static size_t at = 0;
    at = 0;
    g_hooks["Object_obj_a_Step_0"] = [](vnl::Frame& f, CInstance*) {
        if (at < std::size(cases)) vnl::Call(f, vnl_fn_game_set_speed, cases[at].value, cases[at].type);
    };
    databuild::Description game = OneRoom({Record(100001, 0)});
    game.header->gameSpeed = 1e30f;
    databuild::RoomDescription& room = (*game.rooms)[0];
    room.flags = 1;
    databuild::RoomViewRecord view;
    view.visible = true;
    view.xport = 2147483647 - 10;
    view.wport = 100;
    room.views = {view};
    ASSERT_TRUE(Start(game));
    EXPECT_EQ(g_FrameTimer.Speed(), FrameTimer::kMaxSpeed);
    for (; at < std::size(cases); ++at) {
        SCOPED_TRACE(at);
        EXPECT_EQ(harness_.StepFrames(2), 2);
        EXPECT_EQ(g_FrameTimer.Speed(), cases[at].speed);
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

// `depth` written in a step event moves the instance, by the next phase,
// onto a dynamic layer of that depth; `layer` reads -1 for a layer made for
// a depth, and writing `layer` moves the instance back at once.
TEST_F(LifecycleRun, DepthWrittenInAStepMovesTheInstanceByTheNextPhase) {
    static int32_t during = 0, reported = 0;
    during = reported = 0;
    g_hooks["Object_obj_a_Step_0"] = [](vnl::Frame& f, CInstance* self) {
        if (self->id != 100001 || self->depth == 50.0f) return;
        vnl::Set(f, vnl_var_depth, 50.0);
        during = self->layer;
    };
    static int32_t back = 0, backReported = 0;
    back = backReported = 0;
    g_hooks["Object_obj_a_Other_5"] = [](vnl::Frame& f, CInstance* self) {
        if (self->id != 100001) return;
        const vnl::Value layer = vnl::Get(f, vnl_var_layer);
        reported = RValue_RefIndex(layer.Raw());
        // A `layer` write moves the instance at once, off the dynamic layer.
        vnl::Set(f, vnl_var_layer, 1.0);
        back = Room_Current->GetInstanceLayerId(self->id);
        const vnl::Value again = vnl::Get(f, vnl_var_layer);
        backReported = RValue_RefIndex(again.Raw());
    };
    ASSERT_TRUE(Start(OneRoom({Record(100001, 0), Record(100002, 0)})));
    EXPECT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(during, 1);  // still on its layer while the phase runs
    CInstance* moved = Instance_FindById(100001);
    ASSERT_NE(moved, nullptr);
    RoomLayer* layer = Room_Current->FindLayerById(moved->layer);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->dynamic);
    EXPECT_EQ(layer->depth, 50);
    EXPECT_EQ(Room_Current->FindLayerById(1)->elementCount, 1);
    Command_RoomGoto(1);
    harness_.StepFrames(1);
    EXPECT_EQ(reported, -1);
    EXPECT_EQ(back, 1);
    EXPECT_EQ(backReported, 1);
    EXPECT_EQ(harness_.Stop(), 0);
}

// A GUI layer made in one room, with a sprite element, is in the next room
// with the same layer and element ids.
TEST_F(LifecycleRun, GuiLayerGoesOnToTheNextRoomWithItsIds) {
    static int32_t layerId = -1, elementId = -1;
    layerId = elementId = -1;
    g_hooks["Object_obj_a_Step_0"] = [](vnl::Frame&, CInstance*) {
        if (g_RunRoom.currentRoom != 0 || layerId >= 0) return;
        RoomLayer* hud = Room_Current->CreateLayer(0, "hud", LAYER_CLASS_GUI);
        layerId = hud->id;
        elementId = Room_Current->AddElement(hud, ElementPool_Alloc(LAYER_ELEMENT_SPRITE), true);
        Command_RoomGoto(1);
    };
    ASSERT_TRUE(Start(OneRoom({Record(100001, 0)})));
    harness_.StepFrames(2);
    ASSERT_EQ(g_RunRoom.currentRoom, 1);
    RoomLayer* hud = Room_Current->FindLayerById(layerId);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->layerClass, LAYER_CLASS_GUI);
    RoomLayer* holder = nullptr;
    EXPECT_NE(Room_Current->FindElementById(elementId, &holder), nullptr);
    EXPECT_EQ(holder, hud);
    EXPECT_EQ(harness_.Stop(), 0);
}

// On the harness's clock current_time moves by exactly one frame period a
// frame and the date variables read the fixed start date, so two runs log
// the same.
TEST_F(LifecycleRun, TimeAndDateVariablesRepeatOnEveryHarnessRun) {
    static std::vector<std::string> log;
    g_hooks["Object_obj_a_Step_0"] = [](vnl::Frame& f, CInstance*) {
        std::string line = std::to_string(int64_t(vnl::Get(f, vnl_var_current_time).Real()));
        for (const LinkRecord* date : {&vnl_var_current_year, &vnl_var_current_month, &vnl_var_current_day,
                                       &vnl_var_current_hour, &vnl_var_current_second}) {
            line += " " + std::to_string(vnl::Get(f, *date).Int());
        }
        log.push_back(line);
    };
    std::vector<std::vector<std::string>> runs;
    double period = 0.0;
    for (int32_t run = 0; run < 2; ++run) {
        log.clear();
        ASSERT_TRUE(Start(OneRoom({Record(100001, 0)})));
        period = 1000.0 / g_FrameTimer.GetFPS();
        harness_.StepFrames(4);
        EXPECT_EQ(harness_.Stop(), 0);
        runs.push_back(log);
    }
    EXPECT_EQ(runs[0], runs[1]);
    ASSERT_EQ(runs[0].size(), 4u);
    // One frame period a frame, read in whole milliseconds.
    std::vector<int64_t> times;
    for (const std::string& line : runs[0]) times.push_back(std::stoll(line));
    for (size_t i = 1; i < times.size(); ++i) EXPECT_NEAR(double(times[i] - times[i - 1]), period, 1.0);
    EXPECT_EQ(runs[0][0].substr(runs[0][0].find(' ') + 1, 4), "2026") << runs[0][0];
}

// A method run with a struct as self reads the frame time and the async map
// as an instance does; the struct's own members keep the instance built-ins'
// names.
TEST_F(LifecycleRun, StructSelfReadsTheBuiltInsThatNeedNoInstance) {
    static std::vector<std::string> log;
    g_hooks["Object_obj_a_Step_0"] = [](vnl::Frame& f, CInstance*) {
        vnl::Value holder = vnl::Struct();
        vnl::Frame method("method", reinterpret_cast<CInstance*>(holder.Raw()->obj), f.self);
        vnl::Set(method, vnl_var_x, 5);
        log.push_back(std::to_string(vnl::Get(f, vnl_var_delta_time).Real()) + " " +
                      std::to_string(vnl::Get(method, vnl_var_delta_time).Real()) + " " +
                      std::to_string(vnl::Get(method, vnl_var_x).Real()) + " " +
                      std::to_string(vnl::Get(method, vnl_var_async_load).Real()));
    };
    log.clear();
    ASSERT_TRUE(Start(OneRoom({Record(100001, 0)})));
    harness_.StepFrames(2);
    EXPECT_EQ(harness_.Stop(), 0);
    ASSERT_EQ(log.size(), 2u);
    for (const std::string& line : log) {
        std::istringstream in(line);
        double fromInstance = 0, fromStruct = 0, x = 0, async = 0;
        in >> fromInstance >> fromStruct >> x >> async;
        EXPECT_EQ(fromStruct, fromInstance) << line;
        EXPECT_EQ(x, 5.0) << line;
        EXPECT_EQ(async, -1.0) << line;
    }
    EXPECT_GT(std::stod(log.back()), 0.0) << "a measured frame by the second step";
}

// What a game sees of time, the random seed taken from the clock and work
// done by the job workers is the same on every harness run, with one job
// worker or many: a job queued in a step, and an image decode asked for
// asynchronously, are delivered at the start of the next frame.
TEST_F(LifecycleRun, TimeRandomSeedAndJobResultsRepeatWithOneOrManyWorkers) {
    static std::vector<std::string> log;
    static int32_t step = 0;
    static std::atomic<int32_t> jobResult{0};
    static std::atomic<int32_t> decodedWidth{0};
    static std::vector<uint8_t> png;
    png = databuild::EncodePng(databuild::Image{3, 2, std::vector<uint8_t>(3 * 2 * 4, 200)});
    g_hooks["Object_obj_a_Step_0"] = [](vnl::Frame& f, CInstance*) {
        ++step;
        std::string line = std::to_string(vnl::Get(f, vnl_var_delta_time).Real()) + " " +
                           std::to_string(int64_t(vnl::Get(f, vnl_var_current_time).Real())) + " " +
                           std::to_string(vnl::Get(f, vnl_var_current_second).Int()) + " " +
                           std::to_string(vnl::Get(f, vnl_var_fps).Real()) + " job " +
                           std::to_string(jobResult.load()) + " decoded " + std::to_string(decodedWidth.load());
        if (step == 1) {
            const double first = vnl::Call(f, vnl_fn_random, 1000).Real();
            const double seed = vnl::Call(f, vnl_fn_randomize).Real();
            const double drawn = vnl::Call(f, vnl_fn_random, 1000).Real();
            line += " random " + std::to_string(first) + " seed " + std::to_string(seed) + " " +
                    std::to_string(drawn);
            g_pJobManager->AddJob([](void*) { jobResult.store(42); }, 0, nullptr, -1, nullptr, 0, false);
            const auto done = [](void* pixels, int32_t width, int32_t, int64_t) {
                MemoryManager_Free(pixels);
                decodedWidth.store(width);
            };
            line += ReadPNG_Async(png.data(), png.size(), done, 0, -1, false) ? " posted" : " refused";
        }
        log.push_back(line);
    };
    JobManager* const kept = g_pJobManager;
    std::vector<std::vector<std::string>> runs;
    for (const int32_t workers : {1, 6, 1}) {
        JobManager manager;
        manager.Init(workers);
        g_pJobManager = &manager;
        log.clear();
        step = 0;
        jobResult.store(0);
        decodedWidth.store(0);
        ASSERT_TRUE(Start(OneRoom({Record(100001, 0)})));
        // Past one second, so that the measured frame rate is counted.
        harness_.StepFrames(70);
        EXPECT_EQ(harness_.Stop(), 0);
        g_pJobManager = kept;
        runs.push_back(log);
    }
    ASSERT_EQ(runs[0].size(), 70u);
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], runs[2]);
    // Queued in the first step, delivered before the second.
    EXPECT_NE(runs[0][0].find("job 0"), std::string::npos) << runs[0][0];
    EXPECT_NE(runs[0][0].find("decoded 0"), std::string::npos) << runs[0][0];
    EXPECT_NE(runs[0][0].find("posted"), std::string::npos) << runs[0][0];
    EXPECT_NE(runs[0][1].find("job 42 decoded 3"), std::string::npos) << runs[0][1];
    EXPECT_EQ(runs[0].back().substr(0, runs[0].back().find(" job")).find(" 0.000000"), std::string::npos)
        << "the measured rate is counted by now: " << runs[0].back();
}

// alarm_set starts an alarm that alarm_get reads counting down frame by
// frame until its event fires; a number outside 0 to 11 reads -1, and a
// struct as self raises.
TEST_F(LifecycleRun, AlarmBuiltInsSetReadAndFireTheAlarm) {
    static std::vector<std::string> log;
    static int32_t step = 0;
    log.clear();
    step = 0;
    g_hooks["Object_obj_a_Step_0"] = [](vnl::Frame& f, CInstance*) {
        if (++step == 1) {
            vnl::Call(f, vnl_fn_alarm_set, 0, 3);
            log.push_back("outside " + std::to_string(int(vnl::Call(f, vnl_fn_alarm_get, 12).Real())));
        }
        log.push_back("alarm " + std::to_string(int(vnl::Call(f, vnl_fn_alarm_get, 0).Real())));
    };
    g_hooks["Object_obj_a_Alarm_0"] = [](vnl::Frame&, CInstance*) { log.push_back("fired"); };
    ASSERT_TRUE(Start(OneRoom({Record(100001, 0)})));
    harness_.StepFrames(5);
    const std::vector<std::string> expected = {"outside -1", "alarm 3", "alarm 2", "alarm 1", "fired",
                                               "alarm 0",    "alarm -1"};
    EXPECT_EQ(log, expected);

    // Called with a struct as self.
    RValue structValue{};
    Value_NewStruct(&structValue);
    std::vector<RValue> args = RealArguments({0});
    std::string raised;
    try {
        RValue result = CallRegistered("alarm_get", args, reinterpret_cast<CInstance*>(structValue.obj));
        RValue_Free(&result);
    } catch (const ScriptException& thrown) {
        const RValue* message = ZQVNLException_Member(thrown.Value(), "message");
        if (message != nullptr && message->str != nullptr) raised = message->str->text;
    }
    EXPECT_EQ(raised, "alarm_get() can only be called from an instance\n");
    RValue_Free(&structValue);
    EXPECT_EQ(harness_.Stop(), 0);
}

// Game code keeps a 625 x 625 grid through the direct grid entry points:
// filled in one step, read back in the next, gone once the runner stops.
TEST_F(LifecycleRun, AStepEventFillsAGridThatTheNextStepReadsBack) {
    constexpr int32_t kSide = 625;
    static int32_t grid = -1;
    static int32_t steps = 0;
    static double written = 0;
    static double read = 0;
    grid = -1;
    steps = 0;
    written = 0;
    read = 0;
    g_hooks["Object_obj_a_Step_0"] = [](vnl::Frame&, CInstance*) {
        ++steps;
        if (steps == 1) {
            RValue handle{};
            DsGrid_Create(&handle, kSide, kSide);
            grid = static_cast<int32_t>(handle.v64 & 0xFFFFFFFF);
            for (int32_t y = 0; y < kSide; ++y) {
                for (int32_t x = 0; x < kSide; ++x) {
                    const RValue value = RValue_MakeReal((x * 7 + y * 3) % 11);
                    DsGrid_Set(grid, x, y, &value);
                    written += value.real;
                }
            }
        } else if (steps == 2) {
            RValue cell{};
            RValue_InitUndefined(&cell);
            for (int32_t y = 0; y < kSide; ++y) {
                for (int32_t x = 0; x < kSide; ++x) {
                    DsGrid_Get(&cell, grid, x, y);
                    read += cell.real;
                }
            }
        }
    };
    ASSERT_TRUE(Start(OneRoom({Record(100001, 0)})));
    harness_.StepFrames(3);
    ASSERT_GE(steps, 2);
    ASSERT_GE(grid, 0);
    EXPECT_GT(written, 0);
    EXPECT_EQ(read, written);
    ASSERT_NE(DsGrid_GetTable().Get(grid), nullptr);
    EXPECT_EQ(harness_.Stop(), 0);
    EXPECT_EQ(DsGrid_GetTable().Get(grid), nullptr);
}

// Game code builds a grid, a list, a map holding that list and a stack in
// its create event through the ds_* built-ins, keeps the handles in instance
// variables and reads them back in the step events of the next frames;
// ending the game frees every structure.
std::string Shown(const vnl::Value& value) {
    if (value.IsUndefined()) return "undefined";
    if (value.Kind() == VALUE_STRING) return value.Text();
    return std::to_string(static_cast<int64_t>(value.Real()));
}

TEST_F(LifecycleRun, StructuresMadeInCreateAreReadInLaterSteps) {
    static std::vector<std::string> log;
    log.clear();
    g_hooks["Object_obj_a_Create_0"] = [](vnl::Frame& f, CInstance*) {
        const vnl::Value grid = vnl::Call(f, vnl_fn_ds_grid_create, 3, 2);
        vnl::Call(f, vnl_fn_ds_grid_set, grid, 2, 1, "corner");
        const vnl::Value list = vnl::Call(f, vnl_fn_ds_list_create);
        vnl::Call(f, vnl_fn_ds_list_add, list, 5, "five");
        const vnl::Value map = vnl::Call(f, vnl_fn_ds_map_create);
        vnl::Call(f, vnl_fn_ds_map_add_list, map, "items", list);
        const vnl::Value stack = vnl::Call(f, vnl_fn_ds_stack_create);
        vnl::Call(f, vnl_fn_ds_stack_push, stack, 1, 2);
        vnl::Set(f, vnl_var_my_grid, grid);
        vnl::Set(f, vnl_var_my_map, map);
        vnl::Set(f, vnl_var_my_stack, stack);
    };
    g_hooks["Object_obj_a_Step_0"] = [](vnl::Frame& f, CInstance*) {
        const vnl::Value map = vnl::Get(f, vnl_var_my_map);
        const vnl::Value list = vnl::Call(f, vnl_fn_ds_map_find_value, map, "items");
        const vnl::Value popped = vnl::Call(f, vnl_fn_ds_stack_pop, vnl::Get(f, vnl_var_my_stack));
        log.push_back(Shown(vnl::Call(f, vnl_fn_ds_grid_get, vnl::Get(f, vnl_var_my_grid), 2, 1)) + " " +
                      Shown(vnl::Call(f, vnl_fn_ds_list_size, list)) + " " +
                      Shown(vnl::Call(f, vnl_fn_ds_list_find_value, list, 1)) + " " +
                      Shown(vnl::Call(f, vnl_fn_ds_map_is_list, map, "items")) + " " + Shown(popped));
    };
    ASSERT_TRUE(Start(OneRoom({Record(100001, 0)})));
    harness_.StepFrames(3);
    const std::vector<std::string> expected = {"corner 2 five 1 2", "corner 2 five 1 1",
                                               "corner 2 five 1 undefined"};
    EXPECT_EQ(log, expected) << Text();
    EXPECT_EQ(DsGrid_CountLive(nullptr, nullptr), 1);
    EXPECT_EQ(DsList_CountLive(nullptr, nullptr), 1);
    EXPECT_EQ(DsMap_CountLive(nullptr, nullptr), 1);
    EXPECT_EQ(DsStack_CountLive(nullptr, nullptr), 1);
    EXPECT_EQ(harness_.Stop(), 0);
    EXPECT_EQ(DsGrid_CountLive(nullptr, nullptr) + DsList_CountLive(nullptr, nullptr) +
                  DsMap_CountLive(nullptr, nullptr) + DsStack_CountLive(nullptr, nullptr),
              0);
}

}  // namespace

}  // namespace room_lifecycle_harness_tests
