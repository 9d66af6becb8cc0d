#pragma once
// The Redis password an operator keeps in a file: its first line, without its line end. The file's
// owner keeps it out of the command line and the environment, where other users and the logs could
// see it. Shared by the arena and the lobby.
#include <cstdio>
#include <string>

namespace registry {

inline bool readPasswordFile(const std::string& path, std::string& out) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    char line[512] = {};
    const bool ok = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    out = line;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return ok && !out.empty();
}

}  // namespace registry
