#pragma once
// Internal to platform/display: the renderer's table of textures. Textures and the renderer share it,
// so a texture that outlives its renderer releases nothing and a renderer can recover every texture.
#include <functional>
#include <memory>
#include <vector>

#include "platform/display/GpuBackend.h"
#include "platform/display/Texture.h"
#include "platform/draw/Bitmap.h"

namespace display {

struct TextureTable {
    struct Slot {
        uint32_t generation = 1;
        bool live = false;
        GpuHandle handle = 0;
        std::shared_ptr<const draw::Bitmap> source;  // kept for a lost context, or null when `redraw` is set
        std::function<std::shared_ptr<const draw::Bitmap>()> redraw;  // makes the pixels again
        TextureOptions options;
        int sourceWidth = 0, sourceHeight = 0;  // what the regions of it were cut from
    };

    GpuBackend* gpu = nullptr;                       // null once the renderer is gone
    std::vector<Slot> slots = std::vector<Slot>(1);  // slot 0 stands for "no texture"
    std::vector<uint32_t> freeSlots;
    size_t uploadedBytes = 0;  // since the last frame's figures were taken

    GpuHandle resolve(TextureId id) const {
        if (id.index == 0 || id.index >= slots.size()) return 0;
        const Slot& s = slots[id.index];
        return s.live && s.generation == id.generation ? s.handle : 0;
    }

    void release(TextureId id) {
        if (id.index == 0 || id.index >= slots.size()) return;
        Slot& s = slots[id.index];
        if (!s.live || s.generation != id.generation) return;
        if (gpu && s.handle) gpu->destroyTexture(s.handle);
        const uint32_t next = s.generation + 1;
        s = Slot{};
        s.generation = next;
        freeSlots.push_back(id.index);
    }
};

}  // namespace display
