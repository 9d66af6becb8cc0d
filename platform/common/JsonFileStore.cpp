#include "platform/common/JsonFileStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "platform/common/MessageText.h"
#include "platform/common/RegularFile.h"
#include "platform/common/StoreValueJson.h"

namespace platform {

namespace fs = std::filesystem;
using nlohmann::json;

struct JsonFileStore::Shared {
    StoreMessages messages;
    fs::path dir;
    bool prepared = false;     // the folder was made, locked and cleaned up (or that was tried)
    bool usable = false;       // the folder exists
    int dirFd = -1;            // the open folder, holding the lock
    bool readOnly = false;     // another copy of the game holds the lock
    bool openFailed = false;   // a store of this run could not be opened
    bool unsavedTold = false;  // firstUnsaved has been called
    std::vector<JsonFileStore*> live;

    ~Shared() {
        if (dirFd >= 0) ::close(dirFd);
    }
    void say(const std::string& message) const {
        if (messages.say)
            messages.say(message);
        else
            std::fprintf(stderr, "wrenlow-snake: %s\n", message.c_str());
    }
};

namespace {

std::string shown(const fs::path& p) {
    return shownText(p.string(), 240);
}

std::string reason(int error) {
    return std::strerror(error);
}

// Reads a store file: a regular file only, never through a link, never waiting on a FIFO or a device,
// and never more than the limit. `why` says what was wrong when the file was refused.
using ReadResult = RegularFileRead::Result;
ReadResult readStoreFile(const fs::path& file, std::string& out, std::string& why) {
    RegularFileRead read =
        readRegularFile(file.string(), {.follow_links = false, .max_bytes = JsonFileStore::kMaxFileBytes});
    out = std::move(read.text);
    why = std::move(read.why);
    return read.result;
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

// Moves a file that cannot be read as a store out of the way as <file>.corrupt, or <file>.2.corrupt
// and so on when earlier ones exist: a hard link never replaces an existing name. Returns the new
// name, or "" with `why` set when the contents could not be kept under a new name.
constexpr int kMaxAsideNames = 9999;

std::string setAside(const fs::path& file, std::string& why) {
    for (int n = 1; n <= kMaxAsideNames; ++n) {
        std::string aside = file.string();
        if (n > 1) aside.append(".").append(std::to_string(n));
        aside.append(".corrupt");
        if (::link(file.c_str(), aside.c_str()) == 0) {
            ::unlink(file.c_str());
            return aside;
        }
        if (errno == EEXIST) continue;
        if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EXDEV) {
            why = reason(errno);
            return "";
        }
        // A filesystem without hard links: look before renaming instead.
        struct stat st {};
        if (::lstat(aside.c_str(), &st) == 0) continue;
        if (::rename(file.c_str(), aside.c_str()) == 0) return aside;
        why = reason(errno);
        return "";
    }
    why = "every name up to ." + std::to_string(kMaxAsideNames) + ".corrupt is taken";
    return "";
}

// Temporary files are ".NAME.json.<process>-<count>.tmp" (and ".NAME.json.tmp" from older versions).
bool isTemporaryName(const std::string& name) {
    return name.size() > 10 && name[0] == '.' && name.find(".json.") != std::string::npos &&
           name.compare(name.size() - 4, 4, ".tmp") == 0;
}

std::string temporaryName(const fs::path& file) {
    static std::atomic<uint64_t> count{0};
    return "." + file.filename().string() + "." + std::to_string(::getpid()) + "-" +
           std::to_string(count.fetch_add(1)) + ".tmp";
}

using store_json::decode;
using store_json::encode;

bool validStoreName(const std::string& name) {
    return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

std::unique_ptr<JsonFileStore> JsonFileStore::open(const fs::path& file, std::string* note) {
    std::unique_ptr<JsonFileStore> store(new JsonFileStore(file));
    std::string text, why;
    const ReadResult read = readStoreFile(file, text, why);
    if (read == ReadResult::Missing) return store;
    if (read == ReadResult::Refused) {
        if (note)
            *note = "cannot open the settings in " + shown(file) + ": it " + why + "; it is left as it is";
        return nullptr;
    }
    json doc;
    if (read == ReadResult::Ok) doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (read == ReadResult::TooLarge || doc.is_discarded() || !doc.is_object()) {
        // Keep the unreadable file for whoever wants to look at it; never flush over it.
        const std::string what = read == ReadResult::TooLarge
                                     ? "is larger than " + std::to_string(kMaxFileBytes >> 20) + " MB"
                                     : "is not a settings file (it does not parse as one JSON object)";
        const std::string aside = setAside(file, why);
        if (aside.empty()) {
            if (note)
                *note =
                    shown(file) + " " + what + " and cannot be set aside (" + why + "); it is left as it is";
            return nullptr;
        }
        if (note) *note = shown(file) + " " + what + ": kept as " + shown(aside) + ", starting afresh";
        return store;
    }
    for (const auto& [key, v] : doc.items())
        if (auto value = decode(v)) store->values_.emplace(key, std::move(*value));
    return store;
}

JsonFileStore::~JsonFileStore() {
    if (shared_) std::erase(shared_->live, this);
}

std::optional<StoreValue> JsonFileStore::get(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void JsonFileStore::set(const std::string& key, StoreValue value) {
    values_[key] = std::move(value);
    unsaved_ = true;
}

void JsonFileStore::remove(const std::string& key) {
    if (values_.erase(key) > 0) unsaved_ = true;
}

bool JsonFileStore::fail(std::string why) {
    lastError_ = std::move(why);
    if (!shared_) return false;
    const std::string message = "cannot save the settings in " + shown(file_) + ": " + lastError_;
    if (!failureSaid_) {
        failureSaid_ = true;
        shared_->say(message + " (the changes are kept and tried again)");
    }
    if (!shared_->unsavedTold && shared_->messages.firstUnsaved) {
        shared_->unsavedTold = true;
        shared_->messages.firstUnsaved(message);
    }
    return false;
}

bool JsonFileStore::flush() {
    if (shared_ && shared_->readOnly) return fail("another copy of the game is using " + shown(shared_->dir));
    json doc = json::object();
    for (const auto& [key, value] : values_) doc[key] = encode(value);
    // Text that is not valid UTF-8 is written with replacement characters rather than not at all.
    const std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";

    const fs::path dir = dirOf(file_);
    // A name of our own, made here and now: whatever else is in the folder (a link planted at a
    // temporary name, another copy's temporary file) is never opened.
    fs::path tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = dir / temporaryName(file_);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return fail("cannot create a file in " + shown(dir) + ": " + reason(errno));
    }
    if (fd < 0) return fail("cannot create a file in " + shown(dir) + ": every temporary name is taken");
    Fd file(fd);
    int error = 0;
    if (!writeAll(file.get(), text) || ::fsync(file.get()) != 0) error = errno;
    if (!file.close() && error == 0) error = errno;
    if (error != 0) {
        ::unlink(tmp.c_str());
        return fail("cannot write " + shown(tmp) + ": " + reason(error));
    }
    if (::rename(tmp.c_str(), file_.c_str()) != 0) {
        error = errno;
        ::unlink(tmp.c_str());
        return fail("cannot replace it: " + reason(error));
    }
    if (!syncDir(dir)) return fail("cannot sync the folder " + shown(dir) + ": " + reason(errno));
    unsaved_ = false;
    lastError_.clear();
    failureSaid_ = false;  // a later failure is news again
    return true;
}

JsonFileStoreProvider::JsonFileStoreProvider(fs::path dir, StoreMessages messages)
    : dir_(std::move(dir)), shared_(std::make_shared<JsonFileStore::Shared>()) {
    shared_->messages = std::move(messages);
    shared_->dir = dir_;
}

JsonFileStoreProvider::~JsonFileStoreProvider() = default;

bool JsonFileStore::canSave() const {
    return !shared_ || !shared_->readOnly;
}

bool JsonFileStoreProvider::readOnly() const {
    return shared_->readOnly;
}

std::unique_ptr<KeyValueStore> JsonFileStoreProvider::open(const std::string& name) {
    if (dir_.empty() || !validStoreName(name)) return nullptr;
    JsonFileStore::Shared& sh = *shared_;
    if (!sh.prepared) {
        sh.prepared = true;
        std::error_code ec;
        fs::create_directories(dir_, ec);
        std::error_code isDir;
        if (ec || !fs::is_directory(dir_, isDir)) {
            sh.say("cannot keep settings in " + shown(dir_) + ": " +
                   (ec ? ec.message() : std::string("it is not a folder")) + "; nothing will be remembered");
        } else {
            sh.usable = true;
            sh.dirFd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            // Without the folder open (no permission to read it) there is nothing to lock: opening the
            // files themselves says what is wrong.
            if (sh.dirFd >= 0 && ::flock(sh.dirFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
                sh.readOnly = true;
                sh.say("another copy of the game is using " + shown(dir_) +
                       ": this copy reads the settings there but does not save its changes");
            }
            if (sh.dirFd >= 0 && !sh.readOnly) {
                // What a killed run left behind; no other copy is writing here now.
                if (DIR* d = ::fdopendir(::dup(sh.dirFd))) {
                    std::vector<std::string> leftovers;
                    while (const dirent* e = ::readdir(d))
                        if (isTemporaryName(e->d_name)) leftovers.emplace_back(e->d_name);
                    ::closedir(d);
                    for (const std::string& n : leftovers) ::unlinkat(sh.dirFd, n.c_str(), 0);
                }
            }
        }
    }
    if (!sh.usable) {
        sh.openFailed = true;
        return nullptr;
    }
    std::string note;
    std::unique_ptr<JsonFileStore> store = JsonFileStore::open(dir_ / (name + ".json"), &note);
    if (!note.empty()) sh.say(note);
    if (!store) {
        sh.openFailed = true;
        return nullptr;
    }
    store->shared_ = shared_;
    // The second copy was told at start; its failed flushes need no line of their own.
    store->failureSaid_ = sh.readOnly;
    sh.live.push_back(store.get());
    return store;
}

bool JsonFileStoreProvider::saveAtQuit() {
    bool kept = !shared_->openFailed;
    for (JsonFileStore* s : std::vector<JsonFileStore*>(shared_->live)) {
        if (!s->unsaved() || s->flush()) continue;
        shared_->say("the latest changes to " + shown(s->file()) + " were not saved: " + s->lastError());
        kept = false;
    }
    return kept;
}

}  // namespace platform
