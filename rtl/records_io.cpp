// GET and PUT: the record operations the interpreter calls for each run of
// bytes, String and Variant of a GET or PUT statement. Binary files move
// bytes at the file position; Random files collect them in the file's record
// buffer, loaded from the file on the first GET item and written out at the
// end of a PUT.
#include <string.h>
#include "bstr.h"
#include "errors.h"
#include "fileio.h"
#include "filetable.h"
#include "heap.h"
#include "instance.h"
#include "variant.h"

namespace {

bool isRandom(const zorOpenFile *f) { return zorFileMode(f) == ZOR_FMODE_RANDOM; }

// The error of a failed or short write: the drive's own trouble when the
// drive check finds one, else a full disk.
int16_t writeError(const zorOpenFile *f) {
  int16_t e = zorCheckDrive(f->path);
  return e ? e : ZOR_ERR_DISK_FULL;
}

int16_t readError(const zorOpenFile *f) {
  int16_t e = zorCheckDrive(f->path);
  return e ? e : ZOR_ERR_DISK_NOT_READY;
}

// Checks the mode and access for a GET (put false) or a PUT, and brings the
// record buffer of a Random file into use.
int16_t prepare(zorOpenFile *f, bool put) {
  uint16_t m = zorFileMode(f);
  unsigned access = (f->mode >> 4) & 15;
  if (m != ZOR_FMODE_BINARY && m != ZOR_FMODE_RANDOM) return ZOR_ERR_BAD_FILE_MODE;
  if (put ? access == 1 : access == 2) return ZOR_ERR_BAD_FILE_MODE;
  if (m == ZOR_FMODE_RANDOM && !f->recordLoaded) {
    if (!put) {
      zorNoErrorBoxes quiet;
      UINT got = _lread(f->handle, f->record, f->recordLength);
      if (got == (UINT)HFILE_ERROR) return readError(f);
      if (got < f->recordLength) memset(f->record + got, 0, f->recordLength - got);
    }
    f->recordLoaded = -1;
    f->recordPos = 0;
  }
  return 0;
}

// Moves count bytes between the item and the file or record buffer.
int16_t transfer(zorOpenFile *f, bool put, void *data, uint32_t count) {
  if (count == 0) return 0;
  if (isRandom(f)) {
    if ((uint32_t)f->recordPos + count > f->recordLength) return ZOR_ERR_BAD_RECORD_LENGTH;
    uint8_t *at = f->record + f->recordPos;
    if (put) memcpy(at, data, count);
    else memcpy(data, at, count);
    f->recordPos = (uint16_t)(f->recordPos + count);
    return 0;
  }
  zorNoErrorBoxes quiet;
  if (put) {
    UINT done = _lwrite(f->handle, static_cast<const char *>(data), count);
    return done == count ? 0 : writeError(f);
  }
  UINT got = _lread(f->handle, data, count);
  if (got == (UINT)HFILE_ERROR) return readError(f);
  if (got < count) memset(static_cast<uint8_t *>(data) + got, 0, count - got);
  return 0;
}

// After these the buffer no longer holds a trustworthy record.
void forgetOnError(zorOpenFile *f, int16_t err) {
  if (err == ZOR_ERR_INTERNAL || err == ZOR_ERR_BAD_FILE_MODE || err == ZOR_ERR_BAD_RECORD_LENGTH)
    f->recordLoaded = 0;
}

int16_t finish(zorContext *context, int16_t err, bool raise) {
  if (err && raise) zorFileRaise(context, err);
  return err;
}

bool lengthPrefixed(const zorOpenFile *f, uint16_t flags) {
  return isRandom(f) || (flags & ZOR_RECSTR_PREFIX);
}

// A Variant's type and the address of its value, through a by-reference
// Variant or value.
uint16_t variantValue(const zorVariant *v, const void **value) {
  if (v->vt == (ZOR_VAR_BYREF | ZOR_VAR_VARIANT) && v->byref)
    v = static_cast<const zorVariant *>(v->byref);
  if ((v->vt & ZOR_VAR_BYREF) && v->byref) {
    *value = v->byref;
    return v->vt & ~ZOR_VAR_BYREF;
  }
  *value = &v->raw;
  return v->vt;
}

// Stored size of a Variant value of a type; 0 for a String, -1 for types a
// file cannot hold.
int variantSize(uint16_t vt) {
  switch (vt) {
  case 2: case 11: return 2;
  case 3: case 4: case 10: return 4;
  case 5: case 6: case 7: return 8;
  case 8: return 0;
  default: return -1;
  }
}

}  // namespace

int16_t beginRecordIO(zorContext *context, int16_t fileNumber) {
  zorOpenFile *f;
  int16_t err = zorLockFileNumber(context, fileNumber, &f);
  if (!err) {
    f->recordLoaded = 0;
    zorUnlockFileNumber(context, fileNumber);
  }
  return finish(context, err, true);
}

int16_t getRecordBytes(zorContext *context, uint32_t count, void *destination, int16_t fileNumber,
                       int raise) {
  zorOpenFile *f;
  int16_t err = zorLockFileNumber(context, fileNumber, &f);
  if (!err) {
    err = prepare(f, false);
    if (!err) err = transfer(f, false, destination, count);
    forgetOnError(f, err);
    zorUnlockFileNumber(context, fileNumber);
  }
  return finish(context, err, raise);
}

int16_t putRecordBytes(zorContext *context, uint32_t count, const void *source, int16_t fileNumber,
                       int raise) {
  zorOpenFile *f;
  int16_t err = zorLockFileNumber(context, fileNumber, &f);
  if (!err) {
    err = prepare(f, true);
    if (!err) err = transfer(f, true, const_cast<void *>(source), count);
    forgetOnError(f, err);
    zorUnlockFileNumber(context, fileNumber);
  }
  return finish(context, err, raise);
}

int16_t getStringItem(zorContext *context, uint16_t flags, zorStringDescr *descr,
                      int16_t fileNumber, int raise) {
  if (!descr) return finish(context, ZOR_ERR_ILLEGAL_CALL, raise);
  zorOpenFile *f;
  int16_t err = zorLockFileNumber(context, fileNumber, &f);
  if (err) return finish(context, err, raise);
  zorInstance *inst = context->getInstance();
  err = prepare(f, false);
  if (!err && !lengthPrefixed(f, flags)) {
    // Without a prefix the variable's current length says how much to read.
    if (descr->length) err = transfer(f, false, descr->data, descr->length);
  } else if (!err) {
    uint16_t length = 0;
    err = transfer(f, false, &length, 2);
    if (!err && (flags & ZOR_RECSTR_NEW_BSTR)) {
      zorBStr s = length ? ZorAllocStringLen(nullptr, length) : nullptr;
      if (length && !s) err = ZOR_ERR_OUT_OF_MEMORY;
      if (!err) err = transfer(f, false, s, length);
      if (err) {
        ZorFreeString(s);
      } else {
        ZorFreeDescr(descr);
        if (s) {
          descr->flags = ZOR_DESCR_BSTR;
          descr->length = length;
          descr->data = s;
        }
      }
    } else if (!err) {
      zorStringDescr fresh = makeDescr(inst->heapOwner, nullptr, length);
      if (length && !fresh.data) err = ZOR_ERR_OUT_OF_MEMORY;
      if (!err) err = transfer(f, false, fresh.data, length);
      if (err) {
        ZorFreeDescr(&fresh);
      } else {
        if (fresh.data) fresh.data[length] = 0;
        ZorFreeDescr(descr);
        *descr = fresh;
      }
    }
  }
  forgetOnError(f, err);
  zorUnlockFileNumber(context, fileNumber);
  return finish(context, err, raise);
}

int16_t putStringItem(zorContext *context, uint16_t flags, const zorStringDescr *descr,
                      int16_t fileNumber) {
  zorOpenFile *f;
  int16_t err = zorLockFileNumber(context, fileNumber, &f);
  if (err) return finish(context, err, true);
  uint16_t length = descr && descr->data ? descr->length : 0;
  err = prepare(f, true);
  if (!err && lengthPrefixed(f, flags)) err = transfer(f, true, &length, 2);
  if (!err) err = transfer(f, true, length ? descr->data : nullptr, length);
  forgetOnError(f, err);
  zorUnlockFileNumber(context, fileNumber);
  return finish(context, err, true);
}

int16_t getVariantItem(zorContext *context, zorVariant *variant, int16_t fileNumber) {
  if (!variant) return finish(context, ZOR_ERR_ILLEGAL_CALL, true);
  if (variant->vt == (ZOR_VAR_BYREF | ZOR_VAR_VARIANT) && variant->byref)
    variant = static_cast<zorVariant *>(variant->byref);
  zorOpenFile *f;
  int16_t err = zorLockFileNumber(context, fileNumber, &f);
  if (err) return finish(context, err, true);
  zorVariant value;
  memset(&value, 0, sizeof value);
  uint16_t vt = 0;
  err = prepare(f, false);
  if (!err) err = transfer(f, false, &vt, 2);
  int size = err ? 0 : variantSize(vt);
  if (!err && size < 0) err = ZOR_ERR_INTERNAL;
  if (!err && size > 0) err = transfer(f, false, value.raw, (uint32_t)size);
  if (!err && size == 0) {
    uint16_t length = 0;
    err = transfer(f, false, &length, 2);
    zorBStr s = nullptr;
    if (!err && length && !(s = ZorAllocStringLen(nullptr, length))) err = ZOR_ERR_OUT_OF_MEMORY;
    if (!err) err = transfer(f, false, s, length);
    if (err) ZorFreeString(s);
    else value.strVal = s;
  }
  forgetOnError(f, err);
  zorUnlockFileNumber(context, fileNumber);
  if (!err) {
    // The old value goes only once the new one has been read whole.
    clearVariant(context, variant);
    value.vt = vt;
    memcpy(variant, &value, sizeof value);
  }
  return finish(context, err, true);
}

int16_t putVariantItem(zorContext *context, const zorVariant *variant, int16_t fileNumber) {
  if (!variant) return finish(context, ZOR_ERR_ILLEGAL_CALL, true);
  zorOpenFile *f;
  int16_t err = zorLockFileNumber(context, fileNumber, &f);
  if (err) return finish(context, err, true);
  const void *value = nullptr;
  uint16_t vt = variantValue(variant, &value);
  int size = variantSize(vt);
  err = prepare(f, true);
  if (!err && size < 0) err = ZOR_ERR_INTERNAL;
  if (!err) err = transfer(f, true, &vt, 2);
  if (!err && size > 0) err = transfer(f, true, const_cast<void *>(value), (uint32_t)size);
  if (!err && size == 0) {
    zorBStr s = *static_cast<zorBStr const *>(value);
    uint16_t length = (uint16_t)bstrLength(s);
    err = transfer(f, true, &length, 2);
    if (!err) err = transfer(f, true, s, length);
  }
  forgetOnError(f, err);
  zorUnlockFileNumber(context, fileNumber);
  return finish(context, err, true);
}

int16_t endRecordPut(zorContext *context, int16_t fileNumber) {
  zorOpenFile *f;
  int16_t err = zorLockFileNumber(context, fileNumber, &f);
  if (err) return finish(context, err, true);
  if (isRandom(f)) {
    zorNoErrorBoxes quiet;
    UINT done = _lwrite(f->handle, reinterpret_cast<const char *>(f->record), f->recordLength);
    if (done == f->recordLength) f->recordLoaded = 0;
    else err = writeError(f);
  }
  zorUnlockFileNumber(context, fileNumber);
  return finish(context, err, true);
}
