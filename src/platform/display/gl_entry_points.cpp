#include "platform/display/gl_entry_points.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>

namespace ext {
namespace {

// Looks the name up in the driver of the current context; stores the address into the slot
// and reports true when found.
template <typename Function>
bool resolveEntryPoint(const char* name, Function& slot, bool& reported) {
    void* const address = SDL_GL_GetProcAddress(name);
    if (address == nullptr) {
#ifdef __EMSCRIPTEN__
        // A page's GL is the browser's WebGL 2 and nothing else: a call it cannot make leaves
        // the picture wrong, so the page's console hears of it (once per function).
        if (!reported) std::fprintf(stderr, "zenthar: the browser's WebGL 2 has no %s\n", name);
#endif
        reported = true;
        return false;
    }
    slot = reinterpret_cast<Function>(address);
    return true;
}

template <typename Result>
Result failureResult() {
    // Value initialisation gives 0 for the integer results, so a failed glCreateShader looks like
    // GL's own failure and a failed glIsShader reads as false.
    return Result{};
}

// Entry points without a result go through the same return statement in the macro, so they need a
// version that yields nothing.
template <>
void failureResult<void>() {}

}  // namespace

#define ZENTHAR_DEFINE_ENTRY_POINT(result, name, parameters, arguments)          \
    static result APIENTRY resolve_##name parameters;                            \
    result(APIENTRY* name) parameters = resolve_##name;                          \
    static bool reported_##name = false;                                         \
    static result APIENTRY resolve_##name parameters {                           \
        if (!resolveEntryPoint(#name, name, reported_##name))                    \
            return failureResult<result>();                                      \
        return name arguments;                                                   \
    }
ZENTHAR_GL_ENTRY_POINTS(ZENTHAR_DEFINE_ENTRY_POINT)
#undef ZENTHAR_DEFINE_ENTRY_POINT

bool isResolved(const char* name) {
// The list expands into a chain of string comparisons; a name that is not in the list falls
// through to false.
#define ZENTHAR_CHECK_ENTRY_POINT(result, entry, parameters, arguments) \
    if (std::strcmp(name, #entry) == 0) return entry != resolve_##entry;
    ZENTHAR_GL_ENTRY_POINTS(ZENTHAR_CHECK_ENTRY_POINT)
#undef ZENTHAR_CHECK_ENTRY_POINT
    return false;
}

}  // namespace ext
