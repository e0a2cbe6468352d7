// Game code authoring: link records declared once, by name, next to the code
// that uses them. Each declaration is an inline variable, so the same name
// declared in several files is one record, and each registers itself; the
// game's descriptor gathers every registered record into its lists, globals
// first. Names with "@" are written with "_40_" in their place.
//
//   VNL_GLOBAL(score);            // global variable: vnl_global_score
//   VNL_VAR(hp);                  // instance, struct or built-in variable: vnl_var_hp
//   VNL_FUNC(show_debug_message); // built-in or script by name: vnl_fn_show_debug_message
//   VNL_FUNC_NAMED(new_object, "_40__40_NewVNLObject_40__40_");  // vnl_fn_new_object
#pragma once

#include <cstdint>
#include <vector>

#include "runner/vm/code_interface.h"

namespace vnl {

enum class LinkKind : int32_t { Global, Variable, Function };

// Registers a record with the lists of its kind (once per record).
struct LinkRegistrar {
    LinkRegistrar(LinkRecord* record, LinkKind kind);
};

// Every record registered so far of a kind, in registration order.
const std::vector<LinkRecord*>& RegisteredLinks(LinkKind kind);

}  // namespace vnl

#define VNL_LINK_DECLARE_(prefix, id, text, kind)              \
    inline LinkRecord prefix##id{text, -1, 0};                 \
    inline const ::vnl::LinkRegistrar prefix##id##_registrar { \
        &prefix##id, ::vnl::LinkKind::kind                     \
    }

#define VNL_GLOBAL(name) VNL_LINK_DECLARE_(vnl_global_, name, #name, Global)
#define VNL_VAR(name) VNL_LINK_DECLARE_(vnl_var_, name, #name, Variable)
#define VNL_FUNC(name) VNL_LINK_DECLARE_(vnl_fn_, name, #name, Function)
#define VNL_FUNC_NAMED(id, text) VNL_LINK_DECLARE_(vnl_fn_, id, text, Function)
