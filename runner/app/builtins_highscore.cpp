// The high-score built-ins. Each but highscore_clear reads "hiscore.dat"
// the first time a run touches the table; highscore_clear keeps it unread.
#include "runner/app/builtins_highscore.h"

#include <cstdio>

#include "runner/app/highscore.h"
#include "runner/core/arguments.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/gfx/text/text_draw.h"

namespace {

// highscore_clear(): the table emptied in memory, the file left unread and
// as it is.
void F_HighScoreClear(RValue&, CInstance*, CInstance*, int, RValue*) {
    HighScore_MarkLoaded();
    HighScore_Clear();
}

// highscore_add(name, score).
void F_HighScoreAdd(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    HighScore_LoadOnce();
    const char* name = Arg_GetString(args, argc, 0);
    HighScore_Add(name, Arg_GetInt32(args, argc, 1));
}

// highscore_value(position): 0 outside 1 to 10.
void F_HighScoreValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    HighScore_LoadOnce();
    RValue_InitReal(&result, HighScore_GetValue(Arg_GetInt32(args, argc, 0)));
}

// highscore_name(position): "" outside 1 to 10 and for an entry without name.
void F_HighScoreName(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    HighScore_LoadOnce();
    const char* name = HighScore_GetName(Arg_GetInt32(args, argc, 0));
    Value_SetString(&result, name ? name : "");
}

// draw_highscore(x1, y1, x2, y2): the names at x1, the scores right-aligned
// to x2, one row every tenth of the height (in whole pixels).
void F_DrawHighScore(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    HighScore_LoadOnce();
    const int64_t x1 = Arg_GetInt32(args, argc, 0);
    const int64_t y1 = Arg_GetInt32(args, argc, 1);
    const int64_t x2 = Arg_GetInt32(args, argc, 2);
    const int64_t y2 = Arg_GetInt32(args, argc, 3);
    const int64_t step = (y2 - y1) / 10;
    int64_t y = y1;
    for (int32_t position = 1; position <= HIGHSCORE_ENTRIES; ++position, y += step) {
        const char* name = HighScore_GetName(position);
        if (name != nullptr) GR_Text_Draw(float(x1), float(y), name, -1, -1);
        char score[256];
        std::snprintf(score, sizeof score, "%d", HighScore_GetValue(position));
        const int64_t width = GR_Text_Width(score, -1, -1, 0.0f);
        GR_Text_Draw(float(x2 - width), float(y), score, -1, -1);
    }
}

const BuiltinRow kHighScoreRows[] = {
    {"highscore_clear", 0, F_HighScoreClear},
    {"highscore_add", 2, F_HighScoreAdd},
    {"highscore_value", 1, F_HighScoreValue},
    {"highscore_name", 1, F_HighScoreName},
    {"draw_highscore", 4, F_DrawHighScore},
};

}  // namespace

std::span<const BuiltinRow> Builtins_HighScoreRows() { return kHighScoreRows; }
