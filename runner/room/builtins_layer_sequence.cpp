// The rows of sequence elements' built-ins in the layer family's order and
// counts. Their bodies play sequences, which the rooms cannot reach: the
// sequence area installs them over these rows at start-up; until then each
// row answers its default.
#include "runner/room/builtins_layer_support.h"
#include "runner/room/builtins_layers.h"
#include "runner/vm/function_registry.h"

namespace {

void F_SequenceRowNotInstalled(RValue& result, CInstance*, CInstance*, int, RValue*) {
    layerbuiltins::Real(result, -1);
}

void F_SequenceInstanceExistsNotInstalled(RValue& result, CInstance*, CInstance*, int, RValue*) {
    layerbuiltins::Bool(result, false);
}

struct SequenceRow {
    const char* name;
    int32_t argc;
};

const SequenceRow kLayerSequenceRows[] = {
    {"layer_sequence_create", 4},
    {"layer_sequence_destroy", 1},
    {"layer_sequence_exists", 2},
    {"layer_sequence_x", 2},
    {"layer_sequence_y", 2},
    {"layer_sequence_xscale", 2},
    {"layer_sequence_yscale", 2},
    {"layer_sequence_angle", 2},
    {"layer_sequence_alpha", 2},
    {"layer_sequence_blend", 2},
    {"layer_sequence_headpos", 2},
    {"layer_sequence_headdir", 2},
    {"layer_sequence_speedscale", 2},
    {"layer_sequence_pause", 1},
    {"layer_sequence_play", 1},
    {"layer_sequence_get_x", 1},
    {"layer_sequence_get_y", 1},
    {"layer_sequence_get_xscale", 1},
    {"layer_sequence_get_yscale", 1},
    {"layer_sequence_get_angle", 1},
    {"layer_sequence_get_headpos", 1},
    {"layer_sequence_get_headdir", 1},
    {"layer_sequence_get_speedscale", 1},
    {"layer_sequence_is_paused", 1},
    {"layer_sequence_is_finished", 1},
    {"layer_sequence_get_length", 1},
    {"layer_sequence_get_sequence", 1},
    {"layer_sequence_get_instance", 1},
};

}  // namespace

void Builtins_LayerSequence_Register() {
    for (const SequenceRow& row : kLayerSequenceRows) Function_Add(row.name, F_SequenceRowNotInstalled, row.argc);
}

void Builtins_SequenceInstanceExists_Register() {
    Function_Add("sequence_instance_exists", F_SequenceInstanceExistsNotInstalled, 1);
}
