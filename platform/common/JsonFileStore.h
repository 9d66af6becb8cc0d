#pragma once
// Key-value stores kept as JSON files, one file per store: the store "WrenlowSnake" in the folder D is
// the file D/WrenlowSnake.json. The desktop and headless runtimes use it.
//
// File format: one JSON object, key -> value. Text is a JSON string, a number a JSON number, a Boolean
// true/false, and a date the object {"$date": <milliseconds since the Unix epoch, UTC>}. Anything else
// in an otherwise good file (null, arrays, other objects) is skipped on reading. Numbers that JSON cannot
// hold (NaN, infinities) are written as null and so read back as absent.
//
// Durability: `flush` writes a temporary file of its own unique name in the same folder (created
// exclusively, never through a link, readable by the owner only), syncs it, renames it over the old
// file and syncs the folder, so after a crash or power loss the file holds either the previous or the
// new contents, never a mix, and no other file is ever written. A temporary file left by a killed run
// is removed at the next start.
//
// Reading: only a regular file is read, opened without blocking and without following a link, and at
// most kMaxFileBytes of it. A link, folder, FIFO or device in a store's place is left alone and the
// store is not opened. A file that does not parse, or is larger than the limit, is renamed aside with
// a `.corrupt` suffix (an earlier one is never overwritten) and the store opens empty.
//
// Two copies of the game on one data dir: the first to open a store takes an advisory lock on the
// folder for as long as it has stores open. A second copy reads the stores but never writes them: its
// flushes fail with the reason, so its changes are said to be lost rather than written over the first
// copy's.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/runtime/KeyValueStore.h"

namespace platform {

// Where the stores of one folder tell what went wrong, each problem once.
struct StoreMessages {
    // Every message, one line without the program's name; default: standard error.
    std::function<void(const std::string&)> say;
    // Also told the first time in the run that a change cannot be saved (the desktop shows a dialog).
    std::function<void(const std::string&)> firstUnsaved;
};

class JsonFileStore final : public KeyValueStore {
  public:
    static constexpr size_t kMaxFileBytes = 8u << 20;

    struct Shared;  // the folder's lock and messages, shared with the provider

    // Reads `file` if it exists. Returns null when something is in the file's place that cannot be
    // read as a store (opening it empty would overwrite data we could not see at the next flush).
    // `note` tells why it returned null, or that a bad file was set aside, and under which name.
    static std::unique_ptr<JsonFileStore> open(const std::filesystem::path& file,
                                               std::string* note = nullptr);
    ~JsonFileStore() override;

    std::optional<StoreValue> get(const std::string& key) const override;
    void set(const std::string& key, StoreValue value) override;
    void remove(const std::string& key) override;
    bool flush() override;
    bool canSave() const override;

    const std::filesystem::path& file() const { return file_; }
    // A change was made since the last flush that worked.
    bool unsaved() const { return unsaved_; }
    // Why the last flush failed ("" after one that worked).
    const std::string& lastError() const { return lastError_; }

  private:
    friend class JsonFileStoreProvider;
    explicit JsonFileStore(std::filesystem::path file) : file_(std::move(file)) {}
    bool fail(std::string reason);

    std::filesystem::path file_;
    std::map<std::string, StoreValue> values_;
    bool unsaved_ = false;
    std::string lastError_;
    bool failureSaid_ = false;
    std::shared_ptr<Shared> shared_;  // null for a store opened on its own
};

class JsonFileStoreProvider final : public StoreProvider {
  public:
    // `dir` is created on the first open when missing. An empty path means "no place to keep data":
    // every open returns null.
    explicit JsonFileStoreProvider(std::filesystem::path dir, StoreMessages messages = {});
    ~JsonFileStoreProvider() override;

    // Null when the folder cannot be created or the file cannot be read (said, with the reason). A
    // folder that exists but cannot be written gives a store whose flush fails.
    std::unique_ptr<KeyValueStore> open(const std::string& name) override;

    // At quit: every open store with unsaved changes is flushed once more; those that still fail are
    // said to be lost. False when a change of this run was not saved or a store could not be opened.
    bool saveAtQuit() override;

    const std::filesystem::path& dir() const { return dir_; }
    // Another copy of the game holds the folder: these stores are read but never written.
    bool readOnly() const;

  private:
    std::filesystem::path dir_;
    std::shared_ptr<JsonFileStore::Shared> shared_;
};

}  // namespace platform
