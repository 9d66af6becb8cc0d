/*
 * Sets the viewport to the frame's size and clears the colour buffer to an opaque colour unpacked
 * from 0xRRGGBB: 0xFF8000 gives red 1, green about 0.5, blue 0.
 */
#include "platform/sdl/GlClearBackend.h"

#include <GLES2/gl2.h>

namespace platform::sdl {

void GlClearBackend::beginFrame(int widthPx, int heightPx, unsigned clearColor) {
    glViewport(0, 0, widthPx, heightPx);
    glClearColor(static_cast<float>((clearColor >> 16) & 0xff) / 255.0f,
                 static_cast<float>((clearColor >> 8) & 0xff) / 255.0f,
                 static_cast<float>(clearColor & 0xff) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void GlClearBackend::endFrame() {}

}  // namespace platform::sdl
