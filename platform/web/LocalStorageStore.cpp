/*
 * Loads a whole item into a map when a store opens, serves get, set and remove from that map, and
 * writes it back only in flush, so unflushed changes go with the object. The JS helpers turn an
 * exception into 0, which reaches the caller as a null store or a false flush.
 */
#include "platform/web/LocalStorageStore.h"

#include <emscripten.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/common/StoreValueJson.h"
#include "platform/web/JsText.h"

namespace platform::web {
namespace {

using json = nlohmann::json;

// 1: the item's text is in *out (null: no such item); 0: localStorage refused.
// clang-format off
EM_JS(int, zozi_storage_read, (const char* item, char** out), {
    try {
        const text = window.localStorage.getItem(UTF8ToString(item));
        // `out` is a byte address and HEAPU32 counts 4-byte words: address 4096 is element 1024.
        // An item with empty text is not null, so it counts as present.
        HEAPU32[out >> 2] = text == null ? 0 : Module.zozi.newText(text);
        return 1;
    } catch (e) {
        return 0;
    }
});
EM_JS(int, zozi_storage_write, (const char* item, const char* text), {
    try {
        window.localStorage.setItem(UTF8ToString(item), UTF8ToString(text));
        return 1;
    } catch (e) {
        return 0;
    }
});
// Copies the item to the first free "<item>.corrupt" name and removes it. 0 on failure.
EM_JS(int, zozi_storage_set_aside, (const char* item), {
    try {
        const name = UTF8ToString(item);
        const s = window.localStorage;
        let aside = name + ".corrupt";
        // With ".corrupt" and ".corrupt.2" taken, the copy goes to ".corrupt.3".
        for (let n = 2; s.getItem(aside) != null; ++n) aside = name + ".corrupt." + n;
        // Copy first, remove second: if a full storage makes setItem throw, the original is still
        // in place.
        s.setItem(aside, s.getItem(name));
        s.removeItem(name);
        return 1;
    } catch (e) {
        return 0;
    }
});
// clang-format on

using store_json::decode;
using store_json::encode;

}  // namespace

std::unique_ptr<LocalStorageStore> LocalStorageStore::open(const std::string& item) {
    char* raw = nullptr;
    if (!zozi_storage_read(item.c_str(), &raw)) return nullptr;
    std::unique_ptr<LocalStorageStore> store(new LocalStorageStore(item));
    // A missing item is a new, empty store; nothing is written until the first flush.
    if (!raw) return store;
    const std::string text = takeText(raw);
    const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) {
        // Keep the unreadable text for whoever wants to look at it; never flush over it.
        if (!zozi_storage_set_aside(item.c_str())) return nullptr;
        return store;
    }
    // Entries that decode() gives no value for are skipped, so the next flush writes the item
    // without them.
    for (const auto& [key, v] : doc.items())
        if (auto value = decode(v)) store->values_.emplace(key, std::move(*value));
    return store;
}

std::optional<StoreValue> LocalStorageStore::get(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void LocalStorageStore::set(const std::string& key, StoreValue value) {
    values_[key] = std::move(value);
}

void LocalStorageStore::remove(const std::string& key) {
    values_.erase(key);
}

bool LocalStorageStore::flush() {
    json doc = json::object();
    for (const auto& [key, value] : values_) doc[key] = encode(value);
    // With `replace`, a string that is not valid UTF-8 gets replacement characters; the default
    // handler would throw.
    const std::string text = doc.dump(-1, ' ', false, json::error_handler_t::replace);
    return zozi_storage_write(item_.c_str(), text.c_str()) != 0;
}

std::unique_ptr<KeyValueStore> LocalStorageProvider::open(const std::string& name) {
    // An empty name would otherwise open an item named by the prefix alone.
    if (name.empty()) return nullptr;
    return LocalStorageStore::open(prefix_ + name);
}

}  // namespace platform::web
