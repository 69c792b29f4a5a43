// Main of the unit-test executables: they link the engine's objects directly,
// so the process-wide state the DLL entry point would make is made here, with
// the executable's own string table.
#include <gtest/gtest.h>
#include <windows.h>
#include "process.h"

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!zorProcessAttach(GetModuleHandleA(nullptr))) {
    fprintf(stderr, "process attach failed\n");
    return 2;
  }
  int rc = RUN_ALL_TESTS();
  zorProcessDetach();
  return rc;
}
