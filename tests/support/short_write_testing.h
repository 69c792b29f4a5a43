// Host file hooks over the engine's defaults whose writes fail once a budget
// of bytes is spent (a disk that fills up while a module is written): fill
// gDefaults with ZorGetFileSystemEx, install a copy with writeFile =
// limitedWrite, and set gWriteBudget.
#pragma once
#include "zor.h"

namespace {

zorFileSystemEx gDefaults;
long gWriteBudget = -1;  // -1: unlimited
uint16_t ZORCALLBACK limitedWrite(zorInstance *inst, zorFileHandle h, const void *data, uint16_t n) {
  if (gWriteBudget >= 0) {
    if (gWriteBudget < n) {
      // One short write, then the disk has room again.
      uint16_t part = (uint16_t)gWriteBudget;
      gWriteBudget = -1;
      return part ? gDefaults.writeFile(inst, h, data, part) : 0;
    }
    gWriteBudget -= n;
  }
  return gDefaults.writeFile(inst, h, data, n);
}

}  // namespace
