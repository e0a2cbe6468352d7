// The sample game's code. Each function is what the script beside it
// compiles to.
#include <algorithm>

#include "runner/core/value_convert.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vm_error.h"
#include "tests/vm/sample_game/sample_game.h"

// Script functions of a small game in the calling form of compiled scripts. Each opens a frame for
// its self, other and arguments, works through the vnl helpers, and a script hands its value back
// through that frame's Return. Scripts reach one another and the two built-ins at the end through
// function handles and vnl::Call, so SampleBuiltins_Register has to run before total or
// risky_divide is called. Results that outlive a call go to globals such as score and last_error,
// to the statics of Counter, or to members of self.
VNL_GLOBAL(score);
VNL_GLOBAL(last_error);
VNL_VAR(hp);
VNL_VAR(message);
VNL_VAR(argument);
VNL_FUNC(sample_max);
VNL_FUNC(sample_divide);
VNL_FUNC(vnl_Script_add);

// global.score = 0; global.greeting = "hi";
RValue* vnl_GlobalScript_sample_init(CInstance* self, CInstance* other, RValue* result,
                                     int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript_sample_init", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global_score, 0);
    f.Line(1);
    vnl::SetGlobal(vnl_global_greeting, "hi");
    return f.Return();
}

// function add(a, b) { return a + b; }
RValue* vnl_Script_add(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                       RValue** argv) {
    vnl::ScriptScope f("vnl_Script_add", self, other, result, argc, argv);
    return f.Return(f.Arg(0).Real() + f.Arg(1).Real());
}

// function total(a, b) { var s = add(a, b) + add(b, b); global.score = sample_max(s, global.score);
// return s; }
RValue* vnl_Script_total(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                         RValue** argv) {
    vnl::ScriptScope f("vnl_Script_total", self, other, result, argc, argv);
    vnl::Value a = f.Arg(0);
    vnl::Value b = f.Arg(1);
    // With a = 2 and b = 3 this is 5 + 6 = 11. Real turns both results into doubles, so s is a
    // plain number from here on.
    double s = vnl::Call(f, vnl_fn_vnl_Script_add, a, b).Real() +
               vnl::Call(f, vnl_fn_vnl_Script_add, b, b).Real();
    f.Line(1);
    // Stores the larger of s and the old score: with s = 11 and a score of 20 the global stays 20,
    // while the function still returns 11.
    vnl::SetGlobal(vnl_global_score,
                   vnl::Call(f, vnl_fn_sample_max, s, vnl::GetGlobal(vnl_global_score)));
    return f.Return(s);
}

// function Counter(start) constructor {
//     static made = 0; made += 1;
//     count = start;
//     bump = function() { count += 1; return count; }
// }
RValue* vnl_Script_Counter(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                           RValue** argv) {
    vnl::ScriptScope f("vnl_Script_Counter", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script_Counter);
    vnl::Value statics = vnl::StaticStruct(vnl_self_vnl_Script_Counter);
    // The 0 is stored only while the member is missing, so later constructions go on counting:
    // after three of them made is 3.
    if (!vnl::HasMember(statics, vnl_var_made)) vnl::SetMember(statics, vnl_var_made, 0);
    vnl::SetMember(statics, vnl_var_made, vnl::Member(statics, vnl_var_made).Real() + 1);
    f.Line(2);
    vnl::Set(f, vnl_var_count, f.Arg(0));
    f.Line(3);
    vnl::Set(f, vnl_var_bump, vnl::Method(f, vnl_Script_Counter_bump));
    return f.Return();
}

// The method made in Counter: count += 1; return count;
RValue* vnl_Script_Counter_bump(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                RValue** argv) {
    vnl::ScriptScope f("vnl_Script_Counter_bump", self, other, result, argc, argv);
    // The count is read from self at call time, not captured when Counter ran. A counter started
    // at 5 stores 6 here, and the Get below returns that 6.
    vnl::Set(f, vnl_var_count, vnl::Get(f, vnl_var_count).Real() + 1);
    return f.Return(vnl::Get(f, vnl_var_count));
}

// function heal_all(target, amount) { with (target) hp += amount; }
RValue* vnl_Script_heal_all(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                            RValue** argv) {
    vnl::ScriptScope f("vnl_Script_heal_all", self, other, result, argc, argv);
    vnl::Value amount = f.Arg(1);
    // Inside the body f stands for the target, which is why hp is read and written through f while
    // amount was taken from the arguments beforehand.
    vnl::With(f, f.Arg(0),
              [&] { vnl::Set(f, vnl_var_hp, vnl::Get(f, vnl_var_hp).Real() + amount.Real()); });
    return f.Return();
}

// function risky_divide(a, b) {
//     try { return sample_divide(a, b); } catch (e) { global.last_error = e.message; return -1; }
// }
RValue* vnl_Script_risky_divide(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                RValue** argv) {
    vnl::ScriptScope f("vnl_Script_risky_divide", self, other, result, argc, argv);
    vnl::Value answer;
    // Either lambda fills answer, so Return is reached once on both paths. A division by 0 raises
    // in SampleDivide, the handler keeps the message in last_error, and answer becomes -1.
    vnl::Try([&] { answer = vnl::Call(f, vnl_fn_sample_divide, f.Arg(0), f.Arg(1)); },
             [&](const vnl::Value& error) {
                 f.Line(1);
                 vnl::SetGlobal(vnl_global_last_error, vnl::Member(error, vnl_var_message));
                 answer = -1;
             });
    return f.Return(answer);
}

// function count_arguments() { argument[argument_count - 1] = "last"; return argument_count; }
RValue* vnl_Script_count_arguments(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                   RValue** argv) {
    vnl::ScriptScope f("vnl_Script_count_arguments", self, other, result, argc, argv);
    vnl::Value count = vnl::Get(f, vnl_var_argument_count);
    // Elements count from 0: with three arguments the write goes to index 2.
    vnl::SetElement(f, vnl_var_argument, count.Int() - 1, "last");
    return f.Return(count);
}

// Step event of oBug: hp -= 1;
void vnl_Object_oBug_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_oBug_Step_0", self, other);
    vnl::Set(f, vnl_var_hp, vnl::Get(f, vnl_var_hp).Real() - 1);
}

namespace {

void SampleMax(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The first argument seeds best, so -5 and -2 give -2 and not 0. The 0 is the answer for no
    // arguments.
    double best = argc > 0 ? RValue_ToReal(&args[0]) : 0;
    for (int i = 1; i < argc; ++i) best = std::max(best, RValue_ToReal(&args[i]));
    RValue_InitReal(&result, best);
}

void SampleDivide(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    double divisor = argc > 1 ? RValue_ToReal(&args[1]) : 0;
    if (divisor == 0) {
        VM_RaiseError("division by zero");
        // Keeps the division below from running if the raise comes back here.
        return;
    }
    RValue_InitReal(&result, RValue_ToReal(&args[0]) / divisor);
}

}  // namespace

void SampleBuiltins_Register() {
    // The -1 stands where the other row gives a fixed count of 2, since SampleMax takes as many
    // arguments as it is given.
    Function_Add("sample_max", SampleMax, -1);
    Function_Add("sample_divide", SampleDivide, 2);
}
