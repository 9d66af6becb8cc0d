// The layers as the includes show them: the game sees only the platform's contracts, the contracts
// see no implementation, the platform never sees the game, and the desktop's main sees no backend.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Include {
    std::string file;  // relative to the source tree
    std::string name;  // as written between the quotes or brackets
};

// Every #include of the .h and .cpp files at `paths` (files, or folders searched all the way down).
std::vector<Include> includesOf(const std::vector<std::string>& paths) {
    const fs::path root = ZOZI_SOURCE_DIR;
    const std::regex include(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    std::vector<fs::path> files;
    for (const std::string& p : paths) {
        const fs::path at = root / p;
        if (fs::is_regular_file(at)) files.push_back(at);
        if (!fs::is_directory(at)) continue;
        for (const auto& e : fs::recursive_directory_iterator(at))
            if (e.is_regular_file() && (e.path().extension() == ".h" || e.path().extension() == ".cpp"))
                files.push_back(e.path());
    }
    std::vector<Include> out;
    for (const fs::path& f : files) {
        std::ifstream in(f);
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_search(line, m, include)) out.push_back({fs::relative(f, root).string(), m[1]});
    }
    return out;
}

bool startsWithAny(const std::string& s, const std::vector<std::string>& prefixes) {
    for (const std::string& p : prefixes)
        if (s.rfind(p, 0) == 0) return true;
    return false;
}

const std::vector<std::string> kGame = {"Zozi.h", "MainData/", "MobileData/"};
const std::vector<std::string> kSystemBackends = {"SDL",     "GLES",       "EGL",       "cairo",
                                                  "librsvg", "fontconfig", "emscripten"};
// The backends, and what they share. The arena's WebSocket transport is the desktop sockets' backend.
const std::vector<std::string> kBackends = {
    "platform/sdl/",        "platform/headless/",   "platform/web/",
    "platform/draw/cairo/", "platform/display/gl/", "platform/display/recording/",
    "platform/audio/",      "platform/sockets/",    "net/transport/"};
// The network library and its TLS, which only the transport's sources include.
const std::vector<std::string> kNetworkLibraries = {"boost/", "openssl/"};
const std::vector<std::string> kShared = {"platform/common/"};

bool implementation(const std::string& n) {
    return startsWithAny(n, kBackends) || startsWithAny(n, kShared) || startsWithAny(n, kSystemBackends);
}

TEST(Layers, EachLayerIncludesOnlyWhatItMaySee) {
    struct Rule {
        const char* what;
        std::vector<std::string> paths;
        std::function<bool(const std::string&)> forbidden;
    };
    const Rule rules[] = {
        {"the game: contracts only", {"Zozi.h", "Zozi.cpp", "MainData", "MobileData"}, implementation},
        {"the contract: no implementation", {"platform/runtime"}, implementation},
        {"the platform: never the game or the program",
         {"platform"},
         [](const std::string& n) { return startsWithAny(n, kGame) || startsWithAny(n, {"app/"}); }},
        {"the network library: only inside the transport",
         {"Zozi.h", "Zozi.cpp", "MainData", "MobileData", "platform", "app", "net/transport/Transport.h",
          "net/transport/WsClient.h", "net/transport/WsServer.h"},
         [](const std::string& n) { return startsWithAny(n, kNetworkLibraries); }},
        {"the desktop's main: the contract, not a backend",
         {"app/main.cpp"},
         [](const std::string& n) {
             return startsWithAny(n, kBackends) || startsWithAny(n, kSystemBackends);
         }},
    };
    for (const Rule& rule : rules) {
        SCOPED_TRACE(rule.what);
        const auto includes = includesOf(rule.paths);
        EXPECT_FALSE(includes.empty()) << "no sources found";
        for (const Include& i : includes)
            EXPECT_FALSE(rule.forbidden(i.name)) << i.file << " includes " << i.name;
    }
}

}  // namespace
