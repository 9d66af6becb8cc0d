// The environment every test (and every game process a test starts) runs in, set before any test:
// nothing lands in the user's home, Mesa keeps no shader cache, and LeakSanitizer knows which driver
// libraries keep memory for the whole process (tests/lsan.supp). Values already set are kept, so a
// developer can override any of them. ctest sets some of them too; this makes a bare zozi_tests run
// behave the same.
#include <stdlib.h>

#include <filesystem>
#include <string>

// Read by LeakSanitizer when this test process starts. intercept_tls_get_addr=0: see app/main.cpp (the
// leak check's occasional crash at exit in processes that load the GL driver).
extern "C" const char* __lsan_default_options() {
    return "suppressions=" ZOZI_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0";
}

namespace {

struct TestEnvironment {
    TestEnvironment() {
        // Beside the test binary, as ctest has it: build/<preset>/test-home.
        std::error_code ec;
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        const std::string home =
            (ec ? std::filesystem::temp_directory_path() : exe.parent_path()).string() + "/test-home";
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 0);
        setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 0);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
        // Game processes started by tests read their suppressions from here.
        setenv("LSAN_OPTIONS", __lsan_default_options(), 0);
    }
};

const TestEnvironment environment;

}  // namespace
