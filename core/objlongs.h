// Object longs: an array of 32-bit values carried by instances and engine
// threads. Indexes 0 .. public count - 1 belong to the host; negative indexes
// down to -private count are the engine's own (client data, extension
// objects). Long i lives at array position privateCount + i.
#pragma once
#include <stdint.h>
#include "object.h"
#include "zor_instance.h"  // ZOR_ERR_LONG_INDEX

class zorObjLongs : public zorObject {
public:
  zorObjLongs() {}
  ~zorObjLongs() override;

  // Slots 14-18.
  virtual zorStatus setLongCount(int16_t count);
  virtual zorStatus resizeLongs(int16_t publicCount, int16_t privateCount);
  virtual int16_t getLongCount();
  virtual zorStatus getLong(int32_t index, uint32_t *value);
  virtual zorStatus setLong(int32_t index, uint32_t value);

  // Memory comes from getHeap(). Frees the array; the owner calls it while
  // its heap still exists.
  void freeLongs();

  int16_t publicCount = 0;
  int16_t privateCount = 0;
  uint32_t *longs = nullptr;
};
