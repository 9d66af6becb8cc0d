#pragma once
// Named key-value stores that survive the process: the game's settings and the rating prompt's record.
//
// Values are typed (text, number, Boolean, date). `set` changes only the in-memory copy; `flush` writes
// the whole store to its backing file and reports whether that worked, leaving the in-memory copy as it
// was either way, so a failed flush can simply be tried again later.
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace platform {

// A date as milliseconds since the Unix epoch (UTC).
struct Date {
    double epochMs = 0;
    bool operator==(const Date&) const = default;
};

using StoreValue = std::variant<std::string, double, bool, Date>;

class KeyValueStore {
  public:
    virtual ~KeyValueStore() = default;
    virtual std::optional<StoreValue> get(const std::string& key) const = 0;
    virtual void set(const std::string& key, StoreValue value) = 0;
    virtual void remove(const std::string& key) = 0;
    virtual bool flush() = 0;
    // False when no flush can work this run (another copy of the game holds the stores' folder).
    virtual bool canSave() const { return true; }
};

class StoreProvider {
  public:
    virtual ~StoreProvider() = default;
    // Opens (or creates) the named store. Returns null when it cannot be opened at all; a backing file
    // that does not parse is set aside and the store opens empty.
    virtual std::unique_ptr<KeyValueStore> open(const std::string& name) = 0;
    // At quit, after the game's last flush: what is still unsaved is tried once more. False (and said)
    // when a change of this run was not saved or a store could not be opened.
    virtual bool saveAtQuit() { return true; }
};

}  // namespace platform
