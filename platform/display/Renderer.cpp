#include "platform/display/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/display/GpuBackend.h"
#include "platform/display/Image.h"
#include "platform/display/QuadBatch.h"
#include "platform/display/TextureTable.h"
#include "platform/display/TreeWalk.h"
#include "platform/runtime/Profiler.h"

namespace display {
namespace {

// One source of quads met on the walk: a batch (its vertices in its own units) or a loose image (its
// quad already in its parent's units).
struct Item {
    const void* source = nullptr;
    const Vertex* vertices = nullptr;
    size_t scratch = 0;  // loose images: offset of their quad in the frame's image scratch
    bool image = false;
    int quads = 0;
    uint64_t version = 0;
    GpuHandle texture = 0;
    BlendMode blend = BlendMode::Normal;
    draw::Matrix world;  // the item's units to target pixels
    double alpha = 1;
};

// What one part of a run's vertex buffer holds, to tell next frame whether it must be sent again.
struct Segment {
    const void* source = nullptr;
    uint64_t version = 0;
    bool image = false;
    Vertex quad[4] = {};  // loose images: the quad itself
    draw::Matrix rel;     // the item's units to the run's units
    double ratio = 1;     // the item's opacity over the run's
    int quads = 0;
};

struct RunCache {
    const void* first = nullptr;
    GpuHandle buffer = 0;
    int capacityQuads = 0;
    std::vector<Segment> segments;
    uint64_t usedFrame = 0;
};

// What one item put on the screen, to tell whether a frame would draw the same picture as the last.
struct ItemKey {
    const void* source = nullptr;
    uint64_t version = 0;
    GpuHandle texture = 0;
    BlendMode blend = BlendMode::Normal;
    int quads = 0;
    draw::Matrix world;
    double alpha = 1;
    Vertex quad[4] = {};  // loose images: the quad itself

    bool operator==(const ItemKey& k) const {
        return source == k.source && version == k.version && texture == k.texture && blend == k.blend &&
               quads == k.quads && world == k.world && alpha == k.alpha &&
               std::memcmp(quad, k.quad, sizeof quad) == 0;
    }
};

bool near(const draw::Matrix& p, const draw::Matrix& q) {
    constexpr double eps = 1e-6;
    return std::abs(p.a - q.a) <= eps && std::abs(p.b - q.b) <= eps && std::abs(p.c - q.c) <= eps &&
           std::abs(p.d - q.d) <= eps && std::abs(p.tx - q.tx) <= eps && std::abs(p.ty - q.ty) <= eps;
}

bool sameSegment(const Segment& s, const Segment& t) {
    if (s.source != t.source || s.image != t.image || s.quads != t.quads || s.ratio != t.ratio) return false;
    if (s.image) return std::memcmp(s.quad, t.quad, sizeof s.quad) == 0 && near(s.rel, t.rel);
    return s.version == t.version && near(s.rel, t.rel);
}

}  // namespace

struct Renderer::Impl {
    GpuBackend& gpu;
    std::shared_ptr<TextureTable> textures = std::make_shared<TextureTable>();
    std::vector<Item> items;
    std::vector<Vertex> imageScratch, bakeScratch;
    std::vector<RunCache> runs;
    uint64_t frameNo = 0;
    size_t bufferBytes = 0;  // vertices uploaded this frame
    std::function<void(const draw::Bitmap&)> readback;
    // The picture of the last frame drawn, and of this one (the vectors keep their room: no allocation
    // once warm).
    std::vector<ItemKey> drawnKeys, keys;
    int drawnWidth = -1, drawnHeight = -1;
    unsigned drawnClear = 0;
    bool mustDraw = true;

    explicit Impl(GpuBackend& g) : gpu(g) { textures->gpu = &g; }

    // Whether this frame's items show exactly what the last drawn frame showed on the same target.
    bool sameAsDrawn(int w, int h, unsigned clear) {
        keys.clear();
        for (const Item& it : items) {
            ItemKey k{.source = it.source,
                      .version = it.image ? 0 : it.version,
                      .texture = it.texture,
                      .blend = it.blend,
                      .quads = it.quads,
                      .world = it.world,
                      .alpha = it.alpha};
            if (it.image) std::memcpy(k.quad, &imageScratch[it.scratch], sizeof k.quad);
            keys.push_back(k);
        }
        return !mustDraw && textures->uploadedBytes == 0 && w == drawnWidth && h == drawnHeight &&
               clear == drawnClear && keys == drawnKeys;
    }

    ~Impl() {
        for (RunCache& r : runs)
            if (r.buffer) gpu.destroyBuffer(r.buffer);
        for (TextureTable::Slot& s : textures->slots)
            if (s.live && s.handle) gpu.destroyTexture(s.handle);
        textures->gpu = nullptr;
    }

    void addItem(Item it) {
        if (it.texture == 0 || it.quads == 0 || it.world.determinant() == 0) return;
        items.push_back(it);
    }

    // Visitor of walkTree: each source of quads becomes an item, in draw order.
    void image(const Image& img, const draw::Matrix& parent, double parentAlpha, BlendMode blend) {
        // A loose image is a batch of one quad in its parent's units, at its parent's opacity.
        const size_t at = imageScratch.size();
        imageScratch.resize(at + 4);
        imageQuad(img, draw::Matrix{}, 1, &imageScratch[at]);
        addItem(Item{.source = &img,
                     .scratch = at,
                     .image = true,
                     .quads = 1,
                     .texture = textures->resolve(img.texture.texture),
                     .blend = blend,
                     .world = parent,
                     .alpha = parentAlpha});
    }

    void batch(const QuadBatch& b, const draw::Matrix& world, double alpha, BlendMode blend) {
        if (b.empty()) return;
        addItem(Item{.source = &b,
                     .vertices = b.vertices().data(),
                     .quads = b.numQuads(),
                     .version = b.version(),
                     .texture = textures->resolve(b.texture()),
                     .blend = blend,
                     .world = world,
                     .alpha = alpha});
    }

    RunCache& cacheFor(const void* first) {
        for (RunCache& r : runs)
            if (r.first == first && r.usedFrame != frameNo) return r;
        // A run not seen last frame takes over the buffer of one that is gone, or a new one.
        for (RunCache& r : runs) {
            if (r.usedFrame + 1 < frameNo) {
                r.first = first;
                r.segments.clear();
                return r;
            }
        }
        RunCache r;
        r.first = first;
        r.buffer = gpu.createBuffer();
        runs.push_back(std::move(r));
        return runs.back();
    }

    const Vertex* itemVertices(const Item& it) const {
        return it.image ? &imageScratch[it.scratch] : it.vertices;
    }

    // Brings the run's buffer up to date and draws it; returns the draw calls made.
    void drawRun(size_t begin, size_t end, FrameStats& stats) {
        const Item& head = items[begin];
        double amax = 0;
        int total = 0;
        for (size_t i = begin; i < end; ++i) {
            amax = std::max(amax, items[i].alpha);
            total += items[i].quads;
        }
        RunCache& run = cacheFor(head.source);
        run.usedFrame = frameNo;
        const draw::Matrix inv = head.world.inverse();

        // Compare the run's parts with last frame's; everything from the first difference on is sent.
        const size_t count = end - begin;
        size_t dirty = count;
        for (size_t i = 0; i < count; ++i) {
            const Item& it = items[begin + i];
            Segment s{.source = it.source,
                      .version = it.version,
                      .image = it.image,
                      .rel = it.world == head.world ? draw::Matrix{} : it.world.then(inv),
                      .ratio = it.alpha / amax,
                      .quads = it.quads};
            if (it.image) std::memcpy(s.quad, itemVertices(it), sizeof s.quad);
            if (i < run.segments.size()) {
                if (dirty == count && !sameSegment(run.segments[i], s)) dirty = i;
                run.segments[i] = s;
            } else {
                if (dirty == count) dirty = i;
                run.segments.push_back(s);
            }
        }
        run.segments.resize(count);
        if (total > run.capacityQuads) {
            run.capacityQuads = std::max(total, run.capacityQuads + run.capacityQuads / 2);
            gpu.allocateBuffer(run.buffer, static_cast<size_t>(run.capacityQuads) * 4 * sizeof(Vertex));
            dirty = 0;
        }
        size_t offset = 0;
        for (size_t i = 0; i < count; ++i) {
            const Segment& s = run.segments[i];
            const size_t n = static_cast<size_t>(s.quads) * 4;
            if (i >= dirty) {
                const Vertex* src = itemVertices(items[begin + i]);
                if (!(s.rel == draw::Matrix{}) || s.ratio != 1) {
                    bakeScratch.resize(n);
                    transformVertices(src, n, s.rel, s.ratio, bakeScratch.data());
                    src = bakeScratch.data();
                }
                gpu.updateBuffer(run.buffer, offset * sizeof(Vertex), src, n * sizeof(Vertex));
                bufferBytes += n * sizeof(Vertex);
            }
            offset += n;
        }

        DrawCall call;
        call.buffer = run.buffer;
        call.texture = head.texture;
        call.blend = head.blend;
        const draw::Matrix& m = head.world;
        const float mf[6] = {static_cast<float>(m.a), static_cast<float>(m.b),  static_cast<float>(m.c),
                             static_cast<float>(m.d), static_cast<float>(m.tx), static_cast<float>(m.ty)};
        std::memcpy(call.matrix, mf, sizeof mf);
        call.alpha = static_cast<float>(amax);
        for (int first = 0; first < total; first += kMaxQuadsPerDraw) {
            call.firstQuad = first;
            call.quadCount = std::min(kMaxQuadsPerDraw, total - first);
            gpu.draw(call);
            ++stats.drawCalls;
        }
        stats.quads += total;
    }

    void drawItems(FrameStats& stats) {
        size_t begin = 0;
        while (begin < items.size()) {
            size_t end = begin + 1;
            while (end < items.size() && items[end].texture == items[begin].texture &&
                   items[end].blend == items[begin].blend)
                ++end;
            drawRun(begin, end, stats);
            begin = end;
        }
    }
};

Renderer::Renderer(GpuBackend& gpu, const RendererDesc& desc)
    : gpu_(gpu), desc_(desc), impl_(std::make_unique<Impl>(gpu)) {}

Renderer::~Renderer() = default;

Texture Renderer::createTexture(std::shared_ptr<const draw::Bitmap> source, const TextureOptions& options) {
    if (!source || source->empty()) return {};
    TextureTable& table = *impl_->textures;
    const GpuHandle handle = gpu_.createTexture(*source, options.mipmaps);
    if (!handle) return {};
    uint32_t index;
    if (!table.freeSlots.empty()) {
        index = table.freeSlots.back();
        table.freeSlots.pop_back();
    } else {
        index = static_cast<uint32_t>(table.slots.size());
        table.slots.emplace_back();
    }
    TextureTable::Slot& slot = table.slots[index];
    slot.live = true;
    slot.handle = handle;
    slot.options = options;
    table.uploadedBytes += source->pixelCount() * 4;
    const int w = source->width(), h = source->height();
    slot.sourceWidth = w;
    slot.sourceHeight = h;
    slot.source = std::move(source);
    return Texture(impl_->textures, TextureId{index, slot.generation}, w, h);
}

Texture Renderer::createTexture(std::shared_ptr<const draw::Bitmap> pixels, const TextureOptions& options,
                                Redraw redraw) {
    // The table's share of the pixels is dropped again at once: only the redraw is kept.
    Texture t = createTexture(std::move(pixels), options);
    if (t) {
        TextureTable::Slot& slot = impl_->textures->slots[t.id().index];
        slot.source.reset();
        slot.redraw = std::move(redraw);
    }
    return t;
}

void Renderer::restoreContext() {
    gpu_.resetContext();
    TextureTable& table = *impl_->textures;
    for (size_t i = 0; i < table.slots.size(); ++i) {
        if (!table.slots[i].live) continue;
        std::shared_ptr<const draw::Bitmap> pixels = table.slots[i].source;
        int width = 0, height = 0;
        if (!pixels) {
            // Redrawing may take a while and make textures of its own: the slot is looked up again after.
            auto redraw = table.slots[i].redraw;
            if (redraw) pixels = redraw();
        }
        TextureTable::Slot& s = table.slots[i];
        s.handle = 0;
        if (!pixels || pixels->empty()) continue;
        width = pixels->width();
        height = pixels->height();
        if (s.sourceWidth != 0 && (width != s.sourceWidth || height != s.sourceHeight)) continue;
        s.handle = gpu_.createTexture(*pixels, s.options.mipmaps);
        table.uploadedBytes += pixels->pixelCount() * 4;
    }
    impl_->runs.clear();  // their buffers went with the old context
    impl_->mustDraw = true;
}

void Renderer::requestReadback(std::function<void(const draw::Bitmap&)> done) {
    impl_->readback = std::move(done);
}

bool Renderer::frame(int targetWidthPx, int targetHeightPx) {
    if (!rootCreatedFired_) {
        rootCreatedFired_ = true;
        for (auto& l : rootCreated_) l();
    }
    if (!running_) return false;
    for (auto& l : enterFrame_) l();

    if (profiler_) profiler_->begin(platform::FrameSection::Submit);
    Impl& im = *impl_;
    im.items.clear();
    im.imageScratch.clear();
    im.bufferBytes = 0;
    FrameStats stats;
    walkTree(root_, draw::Matrix{}, 1, false, im);
    walkTree(overlay_, draw::Matrix{}, 1, false, im);
    // The keys are made whenever skipping is on, so that a frame drawn for a picture asked for is
    // what the next one is compared with.
    const bool same = skipUnchanged_ && im.sameAsDrawn(targetWidthPx, targetHeightPx, clearColor);
    if (same && !im.readback) {
        // The screen shows this picture already. The run caches stay as they are: they were last used
        // by the frame drawn, which the next drawn frame is compared with.
        if (profiler_) profiler_->end(platform::FrameSection::Submit);
        last_ = stats;
        if (keepHistory_) history_.push_back(stats);
        return false;
    }
    if (skipUnchanged_) {
        std::swap(im.drawnKeys, im.keys);
        im.drawnWidth = targetWidthPx;
        im.drawnHeight = targetHeightPx;
        im.drawnClear = clearColor;
        im.mustDraw = false;
    }
    ++im.frameNo;  // counts the frames drawn: the run caches age by them
    gpu_.beginFrame(targetWidthPx, targetHeightPx, clearColor);
    im.drawItems(stats);
    gpu_.endFrame();
    if (profiler_) profiler_->end(platform::FrameSection::Submit);

    stats.uploadBytes = im.bufferBytes + im.textures->uploadedBytes;
    im.textures->uploadedBytes = 0;
    last_ = stats;
    if (keepHistory_) history_.push_back(stats);

    if (im.readback) {
        draw::Bitmap shot;
        if (gpu_.readPixels(shot)) im.readback(shot);
        im.readback = nullptr;
    }
    return true;
}

void Renderer::invalidate() {
    impl_->mustDraw = true;
}

}  // namespace display
