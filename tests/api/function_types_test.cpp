// The header's function types, for hosts that load the library at run time:
// every export the header declares has one, named after it with "_fn", of
// exactly the type of a pointer to the export, calling convention included.
// The list comes from the header's declarations at configure time
// (zelfs_exports.inc), so an export added there without its type, or with a type that differs from
// its declaration, stops this file from compiling.
#include <type_traits>

#include "zelfs.h"

#define ZELFS_EXPORT(name)                                    \
  static_assert(std::is_same_v<name##_fn, decltype(&::name)>, \
                #name "_fn is not the type of a pointer to " #name);
#include "zelfs_exports.inc"
#undef ZELFS_EXPORT
