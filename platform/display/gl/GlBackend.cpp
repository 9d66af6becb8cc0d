/*
 * Draws batches of textured quads through OpenGL ES 2 with a single shader program. Construction
 * builds the program and a shared index buffer; beginFrame sets up the GL state that draw relies
 * on, and draw then changes blending and texture binding only when they differ from the cached
 * values. Pixels are premultiplied on upload because the blend functions expect it. The size given
 * to beginFrame feeds both the matrix in draw and the readback in readPixels, so neither does
 * anything before a first frame.
 */
#include "platform/display/gl/GlBackend.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/display/QuadBatch.h"
#include "platform/draw/Bitmap.h"

namespace display {
namespace {

const char* kVertexShader = R"(
attribute vec2 aPos;
attribute vec2 aUv;
attribute vec4 aColor;
uniform mat3 uMatrix;
varying vec2 vUv;
varying vec4 vColor;
void main() {
    vec3 p = uMatrix * vec3(aPos, 1.0);
    gl_Position = vec4(p.xy, 0.0, 1.0);
    vUv = aUv;
    vColor = aColor;
})";

// Texel and vertex colour are both premultiplied, so scaling all four channels by uAlpha fades
// colour and coverage together. High precision is optional in ES 2 fragment shaders, hence the
// fallback.
const char* kFragmentShader = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D uTexture;
uniform float uAlpha;
varying vec2 vUv;
varying vec4 vColor;
void main() {
    gl_FragColor = texture2D(uTexture, vUv) * vColor * uAlpha;
})";

// Returns 0 on failure, after printing at most 511 characters of the log; GL does not use 0 as a
// shader name.
GLuint compile(GLenum type, const char* src) {
    GLuint sh = glCreateShader(type);
    glShaderSource(sh, 1, &src, nullptr);
    glCompileShader(sh);
    GLint ok = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        glGetShaderInfoLog(sh, sizeof log, nullptr, log);
        std::fprintf(stderr, "GL shader: %s\n", log);
        glDeleteShader(sh);
        return 0;
    }
    return sh;
}

// The mip levels below level 0, each a 2 x 2 box average of the one above in premultiplied bytes,
// computed here rather than by glGenerateMipmap: a software GL driver takes many times longer for it,
// and the levels come out the same on every driver. `level` holds level 0 and is overwritten.
void uploadMipChain(int w, int h, std::vector<unsigned char>& level, std::vector<unsigned char>& next) {
    // Runs until both sides are 1, since a texture with an incomplete chain cannot be sampled with
    // a mipmap filter. An 8 x 2 image gives 4 x 1, 2 x 1 and 1 x 1 as levels 1 to 3.
    for (int n = 1; w > 1 || h > 1; ++n) {
        const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        next.resize(static_cast<size_t>(nw) * nh * 4);
        const auto* src = reinterpret_cast<const uint32_t*>(level.data());
        auto* dst = reinterpret_cast<uint32_t*>(next.data());
        for (int y = 0; y < nh; ++y) {
            // The clamps matter once a side has shrunk to 1: with h = 1 both rows are row 0, so
            // the average runs over x alone.
            const uint32_t* r0 = src + static_cast<size_t>(std::min(2 * y, h - 1)) * w;
            const uint32_t* r1 = src + static_cast<size_t>(std::min(2 * y + 1, h - 1)) * w;
            uint32_t* o = dst + static_cast<size_t>(y) * nw;
            for (int x = 0; x < nw; ++x) {
                const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
                const uint32_t a = r0[x0], b = r0[x1], c = r1[x0], d = r1[x1];
                // Two bytes at a time in 16-bit lanes: four bytes and the rounding fit in ten bits.
                const uint32_t lo =
                    (a & 0x00FF00FF) + (b & 0x00FF00FF) + (c & 0x00FF00FF) + (d & 0x00FF00FF) + 0x00020002;
                // Shifting before adding keeps the sums of the top byte from overflowing the
                // 32-bit word.
                const uint32_t hi = (a >> 8 & 0x00FF00FF) + (b >> 8 & 0x00FF00FF) + (c >> 8 & 0x00FF00FF) +
                                    (d >> 8 & 0x00FF00FF) + 0x00020002;
                // Bytes 10, 20, 30 and 41 add up to 101, with rounding 103, and give 25. The mask
                // removes the two low bits of the upper lane that the shift pushes into the lower
                // one.
                o[x] = (lo >> 2 & 0x00FF00FF) | (hi >> 2 & 0x00FF00FF) << 8;
            }
        }
        glTexImage2D(GL_TEXTURE_2D, n, GL_RGBA, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, next.data());
        // The level just made becomes the source of the next one; swapping exchanges the storage
        // without copying.
        level.swap(next);
        w = nw;
        h = nh;
    }
}

bool powerOfTwo(int v) {
    // Clearing the lowest set bit leaves nothing for a power of two: 64 & 63 is 0, but 96 & 95 is
    // 64. Zero would pass the bit test, so it is excluded first.
    return v > 0 && (v & (v - 1)) == 0;
}

}  // namespace

// The GL objects the backend owns, plus a copy of the GL state that lets draw skip redundant
// calls. Code that changes the texture binding or blend function must keep that copy in step.
struct GlBackend::State {
    GLuint program = 0, indices = 0;
    GLint uMatrix = -1, uAlpha = -1, uTexture = -1;
    int width = 0, height = 0;
    GLuint boundTexture = 0;
    // 0 for normal, 1 for additive, -1 when the current blend function is unknown.
    int blend = -1;
    std::vector<unsigned char> scratch;
    std::vector<unsigned char> mipScratch;  // the level being made by uploadMipChain

    // Forgets the old object names without deleting them, so it suits only a new State or a lost
    // context. If building fails, program stays 0 and draw returns at once.
    void init() {
        *this = State{};
        const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
        const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
        if (!vs || !fs) return;
        GLuint p = glCreateProgram();
        glAttachShader(p, vs);
        glAttachShader(p, fs);
        // Attribute locations take effect only at link time, so they are bound before it. The
        // numbers 0 to 2 are repeated in beginFrame and draw.
        glBindAttribLocation(p, 0, "aPos");
        glBindAttribLocation(p, 1, "aUv");
        glBindAttribLocation(p, 2, "aColor");
        glLinkProgram(p);
        // GL only marks attached shaders for deletion; they live on until the program goes.
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        if (!ok) {
            std::fprintf(stderr, "GL program did not link\n");
            glDeleteProgram(p);
            return;
        }
        program = p;
        uMatrix = glGetUniformLocation(p, "uMatrix");
        uAlpha = glGetUniformLocation(p, "uAlpha");
        uTexture = glGetUniformLocation(p, "uTexture");
        // Quad q uses vertices 4q..4q+3 as two triangles; one buffer serves every chunk, the chunk's
        // first vertex is chosen through the attribute offsets.
        std::vector<GLushort> idx(static_cast<size_t>(kMaxQuadsPerDraw) * 6);
        // Quad 2 starts at vertex 8 and gets the indices 8, 9, 10 and 8, 10, 11. Indices are 16
        // bits wide, so kMaxQuadsPerDraw must not exceed 16384.
        for (int q = 0; q < kMaxQuadsPerDraw; ++q) {
            const auto b = static_cast<GLushort>(q * 4);
            GLushort* o = &idx[static_cast<size_t>(q) * 6];
            o[0] = b, o[1] = b + 1, o[2] = b + 2, o[3] = b, o[4] = b + 2, o[5] = b + 3;
        }
        glGenBuffers(1, &indices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(GLushort)),
                     idx.data(), GL_STATIC_DRAW);
    }
};

GlBackend::GlBackend() : s_(std::make_unique<State>()) {
    s_->init();
}

// Textures and buffers handed out through the create methods are not deleted here.
GlBackend::~GlBackend() {
    if (s_->program) glDeleteProgram(s_->program);
    if (s_->indices) glDeleteBuffers(1, &s_->indices);
}

bool GlBackend::ok() const {
    return s_->program != 0;
}

// Clears the target even when the shaders failed to build. The clear colour is read as 0xRRGGBB
// and made opaque; any higher byte is ignored.
void GlBackend::beginFrame(int widthPx, int heightPx, unsigned clearColor) {
    s_->width = widthPx;
    s_->height = heightPx;
    glViewport(0, 0, widthPx, heightPx);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // glClear obeys the scissor rectangle, so the test has to be off for the whole target to be
    // cleared.
    glDisable(GL_SCISSOR_TEST);
    glClearColor((clearColor >> 16 & 0xFF) / 255.f, (clearColor >> 8 & 0xFF) / 255.f,
                 (clearColor & 0xFF) / 255.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!s_->program) return;
    glEnable(GL_BLEND);
    // Matches neither blend mode, so the first draw of the frame sets the blend function whatever
    // ran in between.
    s_->blend = -1;
    s_->boundTexture = 0;
    glUseProgram(s_->program);
    glUniform1i(s_->uTexture, 0);
    // The sampler reads unit 0, so the texture binds in draw must act on that unit.
    glActiveTexture(GL_TEXTURE0);
    // draw does not bind the index buffer itself but relies on this binding lasting through the
    // frame.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s_->indices);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
}

// Hands the queued commands to the driver without waiting for them to complete.
void GlBackend::endFrame() {
    glFlush();
}

// An empty bitmap gives handle 0, which glDeleteTextures silently ignores.
GpuHandle GlBackend::createTexture(const draw::Bitmap& bitmap, bool mipmaps) {
    if (bitmap.empty()) return 0;
    // Straight ARGB words to premultiplied R, G, B, A bytes.
    const size_t n = bitmap.pixelCount();
    s_->scratch.resize(n * 4);
    const uint32_t* px = bitmap.data();
    unsigned char* out = s_->scratch.data();
    for (size_t i = 0; i < n; ++i) {
        // Half-transparent red 0x80FF0000 becomes 0x80800000 and is stored as the bytes 80, 00,
        // 00, 80. Writing single bytes gives this order on any endianness.
        const uint32_t p = draw::premultiply(px[i]);
        out[i * 4 + 0] = static_cast<unsigned char>(p >> 16);
        out[i * 4 + 1] = static_cast<unsigned char>(p >> 8);
        out[i * 4 + 2] = static_cast<unsigned char>(p);
        out[i * 4 + 3] = static_cast<unsigned char>(p >> 24);
    }
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // The upload replaced the binding, so without this a draw in the same frame could skip a bind
    // it needs.
    s_->boundTexture = tex;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, bitmap.width(), bitmap.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 s_->scratch.data());
    // GL ES 2 mipmaps need power-of-two sizes; other textures get plain bilinear filtering.
    const bool mips = mipmaps && powerOfTwo(bitmap.width()) && powerOfTwo(bitmap.height());
    // Has to follow the level 0 upload, because the chain overwrites scratch.
    if (mips) uploadMipChain(bitmap.width(), bitmap.height(), s_->scratch, s_->mipScratch);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // ES 2 allows only clamping for sizes that are not powers of two; it also keeps filtering from
    // mixing in the opposite edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (s_->scratch.size() > (64u << 20)) s_->scratch = {};
    if (s_->mipScratch.size() > (16u << 20)) s_->mipScratch = {};
    return tex;
}

void GlBackend::destroyTexture(GpuHandle texture) {
    const GLuint t = texture;
    // GL falls back to texture 0 when the bound texture is deleted, and the cached value has to
    // follow.
    if (s_->boundTexture == t) s_->boundTexture = 0;
    glDeleteTextures(1, &t);
}

// Reserves a name only; allocateBuffer must give it storage before updateBuffer can write to it.
GpuHandle GlBackend::createBuffer() {
    GLuint b = 0;
    glGenBuffers(1, &b);
    return b;
}

void GlBackend::destroyBuffer(GpuHandle buffer) {
    const GLuint b = buffer;
    glDeleteBuffers(1, &b);
}

// Replaces any earlier storage, and the new contents are undefined until updateBuffer fills them.
void GlBackend::allocateBuffer(GpuHandle buffer, size_t bytes) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_DYNAMIC_DRAW);
}

// The range must lie inside the allocated size; otherwise GL raises an error and writes nothing.
void GlBackend::updateBuffer(GpuHandle buffer, size_t offset, const void* data, size_t bytes) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes), data);
}

void GlBackend::draw(const DrawCall& call) {
    // The size check also protects the divisions by width and height below.
    if (!s_->program || s_->width <= 0 || s_->height <= 0) return;
    const int blend = call.blend == BlendMode::Additive ? 1 : 0;
    if (blend != s_->blend) {
        // Premultiplied alpha: normal is source-over, additive adds the light.
        glBlendFunc(GL_ONE, blend ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        s_->blend = blend;
    }
    if (call.texture != s_->boundTexture) {
        glBindTexture(GL_TEXTURE_2D, call.texture);
        s_->boundTexture = call.texture;
    }
    // Target pixels (y down) to clip space (y up), after the call's own matrix; column-major.
    const float w = static_cast<float>(s_->width), h = static_cast<float>(s_->height);
    const float* m = call.matrix;
    // With an identity matrix on an 800 x 600 target, (0, 0) maps to (-1, 1) and (800, 600) to (1,
    // -1).
    const float mat[9] = {2 * m[0] / w,     -2 * m[1] / h,    0, 2 * m[2] / w, -2 * m[3] / h, 0,
                          2 * m[4] / w - 1, 1 - 2 * m[5] / h, 1};
    glUniformMatrix3fv(s_->uMatrix, 1, GL_FALSE, mat);
    glUniform1f(s_->uAlpha, call.alpha);
    glBindBuffer(GL_ARRAY_BUFFER, call.buffer);
    // The indices start at 0 for every draw, so the attribute offsets move instead: firstQuad 10
    // starts at vertex 40.
    const auto base = static_cast<uintptr_t>(call.firstQuad) * 4 * sizeof(Vertex);
    constexpr GLsizei stride = sizeof(Vertex);
    // With a buffer bound, these pointers are byte offsets. They must match the layout of Vertex:
    // position at 0, texture coordinates at 8, and four colour bytes at 16, normalised to 0..1.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(base));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(base + 8));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(base + 16));
    // quadCount must not exceed kMaxQuadsPerDraw, the number of quads the index buffer covers.
    glDrawElements(GL_TRIANGLES, call.quadCount * 6, GL_UNSIGNED_SHORT, nullptr);
}

// Textures and buffers created earlier are not rebuilt, so their handles are void. The frame size
// returns to 0, so draw does nothing until the next beginFrame.
void GlBackend::resetContext() {
    // The old objects died with their context: forget them, build ours again in the current one.
    s_->init();
}

bool GlBackend::readPixels(draw::Bitmap& out) {
    const int w = s_->width, h = s_->height;
    if (w <= 0 || h <= 0) return false;
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // `out` is assigned only after this check, so a failed read leaves it as it was.
    if (glGetError() != GL_NO_ERROR) return false;
    out = draw::Bitmap(w, h);
    // GL rows run bottom up; the window is opaque, whatever alpha the blending left behind.
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = &rgba[static_cast<size_t>(h - 1 - y) * w * 4];
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = row + static_cast<size_t>(x) * 4;
            out.setPixel32(x, y, 0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
        }
    }
    return true;
}

}  // namespace display
