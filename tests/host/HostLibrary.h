#pragma once
// Loads the built library as a host does and resolves the thirteen exports.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "FixtureMap.h"
#include "x12tools.h"

struct HostLibrary {
    void* Handle = nullptr;
    x12tools_parse_fn Parse = nullptr;
    x12tools_build_fn Build = nullptr;
    x12tools_start_split_fn StartSplit = nullptr;
    x12tools_split_fn Split = nullptr;
    x12tools_start_merge_fn StartMerge = nullptr;
    x12tools_merge_fn Merge = nullptr;
    x12tools_get_result_fn GetResult = nullptr;
    x12tools_get_error_fn GetError = nullptr;
    x12tools_set_map_fn SetMap = nullptr;
    x12tools_clear_cache_fn ClearCache = nullptr;
    x12tools_init_logger_fn InitLogger = nullptr;
    x12tools_shutdown_logger_fn ShutdownLogger = nullptr;
    x12tools_get_app_version_fn GetAppVersion = nullptr;

    // Loaded once and kept for the whole test process, as a host would.
    static const HostLibrary& Get() {
        static const HostLibrary library = Open();
        return library;
    }

    // Loads the library (another reference when it is loaded already) and
    // resolves the exports; dlclose(Handle) gives the reference back.
    static HostLibrary Open() {
        HostLibrary l;
        l.Handle = dlopen(X12TOOLS_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (l.Handle == nullptr) throw std::runtime_error(dlerror());
        l.Parse = reinterpret_cast<x12tools_parse_fn>(Symbol(l.Handle, "parse"));
        l.Build = reinterpret_cast<x12tools_build_fn>(Symbol(l.Handle, "build"));
        l.StartSplit = reinterpret_cast<x12tools_start_split_fn>(Symbol(l.Handle, "start_split"));
        l.Split = reinterpret_cast<x12tools_split_fn>(Symbol(l.Handle, "split"));
        l.StartMerge = reinterpret_cast<x12tools_start_merge_fn>(Symbol(l.Handle, "start_merge"));
        l.Merge = reinterpret_cast<x12tools_merge_fn>(Symbol(l.Handle, "merge"));
        l.GetResult = reinterpret_cast<x12tools_get_result_fn>(Symbol(l.Handle, "get_result"));
        l.GetError = reinterpret_cast<x12tools_get_error_fn>(Symbol(l.Handle, "get_error"));
        l.SetMap = reinterpret_cast<x12tools_set_map_fn>(Symbol(l.Handle, "set_map"));
        l.ClearCache = reinterpret_cast<x12tools_clear_cache_fn>(Symbol(l.Handle, "clear_cache"));
        l.InitLogger = reinterpret_cast<x12tools_init_logger_fn>(Symbol(l.Handle, "init_logger"));
        l.ShutdownLogger = reinterpret_cast<x12tools_shutdown_logger_fn>(Symbol(l.Handle, "shutdown_logger"));
        l.GetAppVersion = reinterpret_cast<x12tools_get_app_version_fn>(Symbol(l.Handle, "get_app_version"));
        return l;
    }

    // True while the process has the library loaded.
    static bool IsLoaded() {
        void* handle = dlopen(X12TOOLS_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
        if (handle == nullptr) return false;
        dlclose(handle);
        return true;
    }

    static void* Symbol(void* handle, const char* name) {
        void* p = dlsym(handle, name);
        if (p == nullptr) throw std::runtime_error(std::string("missing export ") + name);
        return p;
    }
};

inline const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
inline int Length(const std::string& s) { return static_cast<int>(s.size()); }

inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A file of the test-data folder.
inline std::string Fixture(const std::string& name) { return ReadWholeFile(std::string(X12TOOLS_TEST_DATA) + "/" + name); }

// A scratch directory of its own for each test, removed afterwards.
inline std::filesystem::path ScratchDirectory(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / ("x12tools-host-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(dir);
    return dir;
}

// The text get_error returns, freed as a host frees it.
inline std::string ErrorText(int code, const HostLibrary& library = HostLibrary::Get()) {
    char* text = library.GetError(code);
    if (text == nullptr) return "<null>";
    std::string copy(text);
    std::free(text);
    return copy;
}

// Tests that start from a cleared library with the fixtures' map set, and
// clear it again afterwards.
class FixtureMapTest : public testing::Test {
protected:
    const HostLibrary& x = HostLibrary::Get();
    void SetUp() override {
        ASSERT_EQ(x.ClearCache(), X12TOOLS_OK);
        const std::string map = FixtureMap();
        ASSERT_EQ(x.SetMap(Bytes(map), Length(map)), X12TOOLS_OK);
    }
    void TearDown() override { x.ClearCache(); }
};
