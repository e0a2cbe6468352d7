// The signature and script scope of a text element's method, for the units
// that define the rows of the element's method table.
#pragma once

// Defines vnl_Script___ruzovazo_class_element_<name>.
#define RUZOVAZO_ELEMENT_METHOD(name)                   \
    RValue* vnl_Script___ruzovazo_class_element_##name( \
        CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv)
// The method's scope `f`, named as its function.
#define RUZOVAZO_METHOD_SCOPE(name)                                                             \
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_element_" #name, self, other, result, argc, \
                       argv)
