// The layers as the includes show them: every .h and .cpp of the tree against the table of what each
// folder may include (tests/platform/layers.txt). The world's libraries are checked on their own
// (world/CheckDependencies.cmake), since only the build knows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct Table {
    std::map<std::string, std::vector<std::string>> groups;  // "<posix>" -> its header prefixes
    std::map<std::string, std::set<std::string>> rows;       // folder or file -> what it may include
};

std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

Table readTable(const fs::path& file, std::vector<std::string>& problems) {
    Table t;
    std::ifstream in(file);
    if (!in) problems.push_back("cannot read " + file.string());
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        if (words(line).empty()) continue;
        if (const size_t eq = line.find('='); eq != std::string::npos) {
            const auto name = words(line.substr(0, eq));
            if (name.size() == 1)
                t.groups[name[0]] = words(line.substr(eq + 1));
            else
                problems.push_back("layers.txt:" + std::to_string(n) + ": a group is <name> = prefixes");
            continue;
        }
        const size_t colon = line.find(':');
        const auto key = words(line.substr(0, colon));
        if (colon == std::string::npos || key.size() != 1) {
            problems.push_back("layers.txt:" + std::to_string(n) + ": a row is folder: what it may include");
            continue;
        }
        auto& row = t.rows[key[0]];
        for (const std::string& w : words(line.substr(colon + 1))) row.insert(w);
    }
    return t;
}

// A file row names one file ("app/main.cpp"); a folder row a folder, or the files of that name
// whatever their extension ("Zozi" holds Zozi.h and Zozi.cpp).
bool isFileRow(const std::string& key) {
    return fs::path(key).has_extension();
}

bool holds(const std::string& key, const std::string& path) {
    if (path == key) return true;
    if (!isFileRow(key) && fs::path(path).replace_extension().string() == key) return true;
    return !isFileRow(key) && path.rfind(key + "/", 0) == 0;
}

// The longest row that holds `path`; a file's own row may be a file row, an include's is a folder row.
std::optional<std::string> rowOf(const Table& t, const std::string& path, bool folderRowsOnly) {
    std::optional<std::string> best;
    for (const auto& [key, allowed] : t.rows) {
        if (folderRowsOnly && isFileRow(key)) continue;
        if (holds(key, path) && (!best || key.size() > best->size())) best = key;
    }
    return best;
}

// Every .h and .cpp under the source tree but the build trees, hidden folders and node_modules.
std::vector<std::string> sources(const fs::path& root) {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory()) {
            const bool buildTree = it.depth() == 0 && name == "build";
            if (name.starts_with(".") || name == "node_modules" || buildTree) it.disable_recursion_pending();
            continue;
        }
        const auto ext = it->path().extension();
        if (it->is_regular_file() && (ext == ".h" || ext == ".cpp"))
            out.push_back(fs::relative(it->path(), root).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// What is wrong with the tree's includes by the table: one line per forbidden include, source with no
// row, include that names no file, or row that names nothing there.
std::vector<std::string> layerProblems(const fs::path& root, const fs::path& tableFile) {
    std::vector<std::string> problems;
    const Table t = readTable(tableFile, problems);
    for (const auto& [key, allowed] : t.rows) {
        if (!fs::exists(root / key) && !fs::exists(root / (key + ".h")))
            problems.push_back("layers.txt names " + key + ", which is not in the tree");
        for (const std::string& a : allowed) {
            const bool group = a.starts_with("<");
            if (group ? !t.groups.contains(a) : !t.rows.contains(a))
                problems.push_back("layers.txt: " + key + " may include " + a + ", which has no row");
        }
    }

    const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    for (const std::string& file : sources(root)) {
        const auto row = rowOf(t, file, false);
        if (!row) {
            problems.push_back(file + ": its folder has no row in layers.txt");
            continue;
        }
        const auto own = rowOf(t, file, true);
        const std::set<std::string>& allowed = t.rows.at(*row);
        std::ifstream in(root / file);
        std::string line;
        std::smatch m;
        while (std::getline(in, line)) {
            if (!std::regex_search(line, m, include)) continue;
            const std::string name = m[2];
            bool ok = false;
            if (m[1] == "<") {
                ok = name.find_first_of("./") == std::string::npos;  // the standard library
                for (const std::string& a : allowed)
                    if (a.starts_with("<") && t.groups.contains(a))
                        for (const std::string& prefix : t.groups.at(a))
                            ok = ok || name.rfind(prefix, 0) == 0;
            } else {
                // As written from the top of the tree, or beside the file ("test_support.h").
                std::string target = name;
                if (!fs::exists(root / target))
                    target = (fs::path(file).parent_path() / name).lexically_normal().generic_string();
                if (!fs::exists(root / target)) {
                    problems.push_back(file + " includes \"" + name + "\", which is not in the tree");
                    continue;
                }
                const auto to = rowOf(t, target, true);
                ok = to && (to == own || allowed.contains(*to));
            }
            if (!ok) problems.push_back(file + " (" + *row + ") includes " + name);
        }
    }
    return problems;
}

TEST(Layers, EachLayerIncludesOnlyWhatItMaySee) {
    const fs::path root = ZOZI_SOURCE_DIR;
    const auto problems = layerProblems(root, root / "tests/platform/layers.txt");
    std::string text;
    for (const std::string& p : problems) text += "\n  " + p;
    EXPECT_TRUE(problems.empty()) << "includes the table (tests/platform/layers.txt) does not allow:" << text;
}

// The check itself, on a small tree made for it: a row that names a folder lets it be included, a
// group lets its headers be, and everything else is reported, a file row overriding its folder's.
TEST(Layers, TheTableCatchesWhatItDoesNotAllow) {
    const testing_support::TempDir dir;
    const fs::path& root = dir.path();
    const auto write = [&](const std::string& path, const std::string& text) {
        fs::create_directories((root / path).parent_path());
        std::ofstream(root / path) << text;
    };
    write("layers.txt",
          "<json> = nlohmann/\n"
          "low:\n"
          "high: low <json>\n"
          "high/main.cpp: high\n");
    write("low/Low.h", "#include <vector>\n#include \"low/Other.h\"\n");
    write("low/Other.h", "#include \"high/High.h\"\n");  // upward
    write("high/High.h", "#include \"low/Low.h\"\n#include <nlohmann/json.hpp>\n");
    write("high/main.cpp", "#include \"high/High.h\"\n#include <nlohmann/json.hpp>\n");  // not its row's
    write("high/Beside.cpp", "#include \"High.h\"\n#include <SDL.h>\n#include \"low/Gone.h\"\n");
    write("stray/Stray.h", "\n");
    const auto problems = layerProblems(root, root / "layers.txt");

    const std::vector<std::string> expected = {
        "high/Beside.cpp (high) includes SDL.h",
        "high/Beside.cpp includes \"low/Gone.h\", which is not in the tree",
        "high/main.cpp (high/main.cpp) includes nlohmann/json.hpp",
        "low/Other.h (low) includes high/High.h",
        "stray/Stray.h: its folder has no row in layers.txt",
    };
    EXPECT_EQ(problems, expected);
}

}  // namespace
