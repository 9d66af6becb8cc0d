#include "platform/common/JsonFileStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/common/StoreValueJson.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A file descriptor that closes itself.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    // Closes now and reports whether the close worked (a failed close can mean lost data).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

enum class ReadResult { Ok, Missing, Failed };

ReadResult readWholeFile(const fs::path& file, std::string& out) {
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.ok()) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n == 0) return ReadResult::Ok;
        if (n < 0) {
            if (errno == EINTR) continue;
            return ReadResult::Failed;
        }
        out.append(buf, static_cast<size_t>(n));
    }
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Makes the folder's entries (our rename) durable. Filesystems that cannot sync a folder say EINVAL;
// there the rename is as durable as it gets.
bool syncDir(const fs::path& dir) {
    Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.ok()) return false;
    return ::fsync(fd.get()) == 0 || errno == EINVAL || errno == ENOTSUP;
}

fs::path dirOf(const fs::path& file) {
    const fs::path parent = file.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Moves a file that does not parse out of the way as <file>.corrupt, or <file>.2.corrupt and so on
// when earlier ones exist: a hard link never replaces an existing name. Returns false when the
// contents could not be kept under a new name.
bool setAside(const fs::path& file) {
    for (int n = 1; n < 10000; ++n) {
        std::string aside = file.string();
        if (n > 1) aside.append(".").append(std::to_string(n));
        aside.append(".corrupt");
        if (::link(file.c_str(), aside.c_str()) == 0) {
            ::unlink(file.c_str());
            return true;
        }
        if (errno == EEXIST) continue;
        // A filesystem without hard links: look before renaming instead.
        std::error_code ec;
        if (fs::exists(fs::path(aside), ec) || ec) continue;
        return ::rename(file.c_str(), aside.c_str()) == 0;
    }
    return false;
}

using store_json::decode;
using store_json::encode;

bool validStoreName(const std::string& name) {
    return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

std::unique_ptr<JsonFileStore> JsonFileStore::open(const fs::path& file) {
    std::unique_ptr<JsonFileStore> store(new JsonFileStore(file));
    std::string text;
    switch (readWholeFile(file, text)) {
        case ReadResult::Missing:
            return store;
        case ReadResult::Failed:
            return nullptr;
        case ReadResult::Ok:
            break;
    }
    const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) {
        // Keep the unreadable file for whoever wants to look at it; never flush over it.
        if (!setAside(file)) return nullptr;
        return store;
    }
    for (const auto& [key, v] : doc.items())
        if (auto value = decode(v)) store->values_.emplace(key, std::move(*value));
    return store;
}

std::optional<StoreValue> JsonFileStore::get(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void JsonFileStore::set(const std::string& key, StoreValue value) {
    values_[key] = std::move(value);
}

void JsonFileStore::remove(const std::string& key) {
    values_.erase(key);
}

bool JsonFileStore::flush() {
    json doc = json::object();
    for (const auto& [key, value] : values_) doc[key] = encode(value);
    // Text that is not valid UTF-8 is written with replacement characters rather than not at all.
    const std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";

    const fs::path dir = dirOf(file_);
    std::string tmpName = ".";
    tmpName.append(file_.filename().string()).append(".tmp");
    const fs::path tmp = dir / tmpName;
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.ok()) return false;
    const bool written = writeAll(fd.get(), text) && ::fsync(fd.get()) == 0;
    if (!fd.close() || !written || ::rename(tmp.c_str(), file_.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return syncDir(dir);
}

std::unique_ptr<KeyValueStore> JsonFileStoreProvider::open(const std::string& name) {
    if (dir_.empty() || !validStoreName(name)) return nullptr;
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (ec || !fs::is_directory(dir_, ec)) return nullptr;
    return JsonFileStore::open(dir_ / (name + ".json"));
}

}  // namespace platform
