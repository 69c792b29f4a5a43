/*
 * Checks that corvane.dll can be loaded by name and released again.
 */
#include <gtest/gtest.h>
#include <windows.h>

TEST(Smoke, LibraryLoads) {
  HMODULE m = LoadLibraryA("corvane.dll");
  ASSERT_NE(m, nullptr);
  FreeLibrary(m);
}
