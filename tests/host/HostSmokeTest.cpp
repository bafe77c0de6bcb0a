/*
 * Checks that the built library opens with dlopen and exports get_app_version.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

TEST(HostLoad, LibraryLoads) {
    void* h = dlopen(X12TOOLS_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    EXPECT_NE(dlsym(h, "get_app_version"), nullptr);
    dlclose(h);
}
