#pragma once
// Key-value stores in the browser's localStorage: the store "WrenlowSnake" is the item
// "WrenlowSnake.store.WrenlowSnake", holding the same JSON object as the desktop's store file (text,
// numbers, Booleans, and dates as {"$date": ms}).
//
// `flush` writes the whole item in one setItem, so a closed tab leaves the old or the new text, never
// a mix. An item that does not parse is copied aside to "<item>.corrupt" (or .corrupt.2, .3, ...:
// an earlier copy is never overwritten) and the store opens empty. A page without localStorage (storage
// turned off, some private modes) opens no store at all, and a full storage makes flush fail.
#include <map>
#include <memory>
#include <string>

#include "platform/runtime/KeyValueStore.h"

namespace platform::web {

class LocalStorageStore final : public KeyValueStore {
  public:
    // Null when localStorage cannot be used, or the item cannot be read or set aside.
    static std::unique_ptr<LocalStorageStore> open(const std::string& item);

    std::optional<StoreValue> get(const std::string& key) const override;
    void set(const std::string& key, StoreValue value) override;
    void remove(const std::string& key) override;
    bool flush() override;

    const std::string& item() const { return item_; }

  private:
    explicit LocalStorageStore(std::string item) : item_(std::move(item)) {}
    std::string item_;
    std::map<std::string, StoreValue> values_;
};

class LocalStorageProvider final : public StoreProvider {
  public:
    // Items are named `prefix` + the store's name.
    explicit LocalStorageProvider(std::string prefix = "WrenlowSnake.store.") : prefix_(std::move(prefix)) {}
    std::unique_ptr<KeyValueStore> open(const std::string& name) override;

  private:
    std::string prefix_;
};

}  // namespace platform::web
