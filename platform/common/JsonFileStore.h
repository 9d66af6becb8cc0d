#pragma once
// Key-value stores kept as JSON files, one file per store: the store "WrenlowSnake" in the folder D is
// the file D/WrenlowSnake.json. The desktop and headless runtimes use it.
//
// File format: one JSON object, key -> value. Text is a JSON string, a number a JSON number, a Boolean
// true/false, and a date the object {"$date": <milliseconds since the Unix epoch, UTC>}. Anything else
// in an otherwise good file (null, arrays, other objects) is skipped on reading. Numbers that JSON cannot
// hold (NaN, infinities) are written as null and so read back as absent.
//
// Durability: `flush` writes a temporary file in the same folder, syncs it, renames it over the old file
// and syncs the folder, so after a crash or power loss the file holds either the previous or the new
// contents, never a mix. A file that does not parse is renamed aside with a `.corrupt` suffix (an
// earlier one is never overwritten) and the store opens empty.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/runtime/KeyValueStore.h"

namespace platform {

class JsonFileStore final : public KeyValueStore {
  public:
    // Reads `file` if it exists. Returns null when the file exists but cannot be read at all (opening
    // it empty would overwrite data we could not see at the next flush).
    static std::unique_ptr<JsonFileStore> open(const std::filesystem::path& file);

    std::optional<StoreValue> get(const std::string& key) const override;
    void set(const std::string& key, StoreValue value) override;
    void remove(const std::string& key) override;
    bool flush() override;

    const std::filesystem::path& file() const { return file_; }

  private:
    explicit JsonFileStore(std::filesystem::path file) : file_(std::move(file)) {}
    std::filesystem::path file_;
    std::map<std::string, StoreValue> values_;
};

class JsonFileStoreProvider final : public StoreProvider {
  public:
    // `dir` is created on the first open when missing. An empty path means "no place to keep data":
    // every open returns null.
    explicit JsonFileStoreProvider(std::filesystem::path dir) : dir_(std::move(dir)) {}

    // Null when the folder cannot be created or the file cannot be read. A folder that exists but
    // cannot be written gives a store whose flush fails.
    std::unique_ptr<KeyValueStore> open(const std::string& name) override;

    const std::filesystem::path& dir() const { return dir_; }

  private:
    std::filesystem::path dir_;
};

}  // namespace platform
