#pragma once
// A GL ES 2 context on SDL's offscreen driver, made once for the whole benchmark run and current from
// then on; false when none can be made.
#include <SDL.h>

#include <cstdlib>

namespace benchscene {

inline bool offscreenGl() {
    static const bool ok = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_Window* w = SDL_CreateWindow("bench", 0, 0, 1280, 720, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        return w && SDL_GL_CreateContext(w) != nullptr;
    }();
    return ok;
}

}  // namespace benchscene
