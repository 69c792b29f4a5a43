/*
 * Builds text objects whose blocks come from an instance's heap, or from one process-wide heap
 * when there is none. A zorDualString caches one text in up to two forms: assigning leaves a
 * single form, and a getter converts it to the other when asked. Pointers it hands out therefore
 * last only until a later call frees that form. CStringFunnel skips single frees by giving its
 * copies a heap of their own, while zorResText fills its block on the first read and keeps it
 * until release.
 */
#include "strhelpers.h"
#include <stdio.h>
#include <string.h>
#include <algorithm>
#include "errors.h"
#include "heap.h"
#include "instance.h"
#include "process.h"
#include "zor_instance.h"

namespace {

// Heap for objects made without an instance; lives as long as the process.
zorHeap *privateHeap() {
  // The static initializer runs once, so if the heap can't be created the null is kept and later
  // calls don't try again.
  static zorHeap *heap = ZorCreateHeapEx(0, 4096, "zorInstObject");
  return heap;
}

// The fallback also serves an instance that has no heap yet, not just a null instance.
zorHeap *heapOf(zorInstance *instance) {
  zorHeap *h = instance ? ZorGetInstanceHeap(instance) : nullptr;
  return h ? h : privateHeap();
}

}  // namespace

void *zorInstAlloc(zorInstance *instance, uint32_t size) {
  return ZorAllocMem(heapOf(instance), size);
}

// The text must not be null, because strlen reads it at once; zorResText tests for null before it
// calls here.
char *zorInstStrDup(zorInstance *instance, const char *text) {
  size_t n = strlen(text);
  char *copy = static_cast<char *>(zorInstAlloc(instance, (uint32_t)n + 1));
  if (copy) memcpy(copy, text, n + 1);
  return copy;
}

void zorInstFree(void *block) { ZorFreeMem(block); }

void *zorInstObject::operator new(size_t size, zorInstance *instance) noexcept {
  return zorInstAlloc(instance, (uint32_t)size);
}
void zorInstObject::operator delete(void *block) noexcept { ZorFreeMem(block); }
void zorInstObject::operator delete(void *block, zorInstance *) noexcept { ZorFreeMem(block); }

// ---- zorDualString ----

zorDualString::zorDualString(zorInstance *inst, uint16_t wideFlag, uint32_t minSize)
    : wide(wideFlag), instance(inst), minimum(minSize) {}

zorDualString::~zorDualString() { freeBoth(); }

// A null field means "this form does not exist", so both are cleared after the free. That also
// keeps a second call from freeing the same block twice.
void zorDualString::freeBoth() {
  if (bstr) SysFreeString(bstr);
  bstr = nullptr;
  zorInstFree(narrow);
  narrow = nullptr;
}

// The old forms go first, so text must not point into this object. Null becomes a real one-NUL
// narrow form, unlike assignBstr, which leaves both forms absent. With minimum 20, "abc" gets a
// 20-byte block, not 4.
zorStatus zorDualString::assign(const char *text) {
  freeBoth();
  if (!text) text = "";
  size_t n = strlen(text);
  narrow = static_cast<char *>(
      zorInstAlloc(instance, (uint32_t)std::max<size_t>(n + 1, minimum)));
  if (!narrow) return ZOR_ERR_OUT_OF_MEMORY;
  memcpy(narrow, text, n + 1);
  return 0;
}

zorStatus zorDualString::assignBstr(BSTR text) {
  freeBoth();
  if (!text) return 0;
  if (wide) {
    UINT n = SysStringLen(text);
    // The null source lets the buffer be longer than the text. In this branch minimum counts wide
    // characters; in the other it counts bytes.
    bstr = SysAllocStringLen(nullptr, std::max<UINT>(n, minimum));
    if (!bstr) return ZOR_ERR_OUT_OF_MEMORY;
    UINT cap = SysStringLen(bstr);
    memcpy(bstr, text, n * sizeof(wchar_t));
    // Clears the unused tail and the terminator. With n = 3 and minimum = 10, cap is 10 and 8
    // characters are zeroed, at indexes 3 to 10.
    memset(bstr + n, 0, (cap - n + 1) * sizeof(wchar_t));
  } else {
    UINT n = SysStringByteLen(text);
    bstr = SysAllocStringByteLen(nullptr, std::max<UINT>(n, minimum));
    if (!bstr) return ZOR_ERR_OUT_OF_MEMORY;
    UINT cap = SysStringByteLen(bstr);
    memcpy(bstr, text, n);
    memset(reinterpret_cast<char *>(bstr) + n, 0, cap - n + 1);
  }
  return 0;
}

zorStatus zorDualString::append(const char *text) {
  if (!text) text = "";
  if (!makeNarrow()) return ZOR_ERR_OUT_OF_MEMORY;
  size_t old = narrow ? strlen(narrow) : 0, add = strlen(text);
  char *joined = static_cast<char *>(
      zorInstAlloc(instance, (uint32_t)std::max<size_t>(old + add + 1, minimum)));
  if (!joined) return ZOR_ERR_OUT_OF_MEMORY;
  if (old) memcpy(joined, narrow, old);
  memcpy(joined + old, text, add + 1);
  // The old forms are freed only once the joined copy is complete, so text may point into this
  // object, and a failed allocation leaves the old text in place.
  freeBoth();
  narrow = joined;
  return 0;
}

// Makes the narrow form from the BSTR form when only that exists. False only
// when memory ran out.
bool zorDualString::makeNarrow() {
  // Also true when neither form exists; narrow then stays null, which append counts as length 0.
  if (narrow || !bstr) return true;
  if (wide) {
    // An explicit length is passed, so n leaves out the terminator and it is written by hand
    // below. Zero padding in the BSTR is converted too: "abc" padded to 10 gives n = 10 and an
    // 11-byte block, yet strlen still finds 3.
    int n = WideCharToMultiByte(CP_ACP, 0, bstr, (int)SysStringLen(bstr), nullptr, 0,
                                nullptr, nullptr);
    char *text = static_cast<char *>(
        zorInstAlloc(instance, (uint32_t)std::max<size_t>((size_t)n + 1, minimum)));
    if (!text) return false;
    if (n > 0)
      WideCharToMultiByte(CP_ACP, 0, bstr, (int)SysStringLen(bstr), text, n, nullptr,
                          nullptr);
    text[n] = 0;
    narrow = text;
  } else {
    UINT n = SysStringByteLen(bstr);
    char *text = static_cast<char *>(
        zorInstAlloc(instance, (uint32_t)std::max<size_t>((size_t)n + 1, minimum)));
    if (!text) return false;
    memcpy(text, bstr, n);
    text[n] = 0;
    narrow = text;
  }
  return true;
}

// Makes the BSTR form from the narrow form when only that exists.
bool zorDualString::makeBstr() {
  if (bstr || !narrow) return true;
  int len = (int)strlen(narrow);
  if (wide) {
    int n = MultiByteToWideChar(CP_ACP, 0, narrow, len, nullptr, 0);
    bstr = SysAllocStringLen(nullptr, std::max<UINT>((UINT)n, minimum));
    if (!bstr) return false;
    UINT cap = SysStringLen(bstr);
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, narrow, len, bstr, n);
    memset(bstr + n, 0, (cap - n + 1) * sizeof(wchar_t));
  } else {
    bstr = SysAllocStringByteLen(nullptr, std::max<UINT>((UINT)len, minimum));
    if (!bstr) return false;
    UINT cap = SysStringByteLen(bstr);
    memcpy(bstr, narrow, len);
    memset(reinterpret_cast<char *>(bstr) + len, 0, cap - len + 1);
  }
  return true;
}

char *zorDualString::getText() {
  if (!narrow && !bstr) {
    if (minimum == 0) return nullptr;
    // With no text but a minimum size, the caller gets an empty buffer to write into, and it
    // becomes the narrow form.
    narrow = static_cast<char *>(zorInstAlloc(instance, minimum));
    return narrow;
  }
  if (!makeNarrow()) return nullptr;
  return narrow;
}

BSTR zorDualString::getBstr() {
  if (!narrow && !bstr) {
    if (minimum == 0) return nullptr;
    bstr = wide ? SysAllocStringLen(nullptr, minimum) : SysAllocStringByteLen(nullptr, minimum);
    // A BSTR allocated from a null source has unset contents, so it is cleared to read as empty
    // text.
    if (bstr) memset(bstr, 0, wide ? minimum * sizeof(wchar_t) : minimum);
    return bstr;
  }
  if (!makeBstr()) return nullptr;
  return bstr;
}

// Whatever the callee stores through this pointer belongs to this object and is freed by freeBoth.
BSTR *zorDualString::bstrOut() {
  freeBoth();
  return &bstr;
}

wchar_t *zorDualString::wideAt(uint32_t index) {
  if (!bstr && !getBstr()) return nullptr;
  // The caller may write through the returned pointer, which would leave a cached narrow copy out
  // of date.
  zorInstFree(narrow);
  narrow = nullptr;
  UINT len = wide ? SysStringLen(bstr) : SysStringByteLen(bstr) / sizeof(wchar_t);
  // An index equal to the length is accepted and points at the terminator.
  if (index > len) return nullptr;
  return bstr + index;
}

char *zorDualString::resetNarrow(uint32_t n) {
  freeBoth();
  narrow = static_cast<char *>(zorInstAlloc(instance, std::max<uint32_t>(n, minimum)));
  return narrow;
}

int zorDualString::loadString(HINSTANCE module, unsigned id) {
  char buf[ZOR_RES_TEXT_SIZE];
  int n = LoadStringA(module, id, buf, sizeof buf);
  freeBoth();
  if (n <= 0) return 0;
  buf[sizeof buf - 1] = 0;
  if (assign(buf)) return 0;
  return (int)strlen(buf);
}

uint32_t zorDualString::length() const {
  if (narrow) return (uint32_t)strlen(narrow);
  if (bstr) {
    // The BSTR's own length counts the buffer, which may exceed the text.
    if (wide) return (uint32_t)lstrlenW(bstr);
    // The first zero byte ends the text; the bound stops the scan when the text fills the whole
    // buffer.
    return (uint32_t)strnlen(reinterpret_cast<const char *>(bstr), SysStringByteLen(bstr));
  }
  return 0;
}

int zorDualString::compareNoCase(const char *text) {
  // getText runs only if a form exists, since otherwise it could allocate a minimum-size buffer
  // just for the comparison.
  const char *mine = (narrow || bstr) ? getText() : nullptr;
  if (!mine || !*mine) return 0;
  return lstrcmpiA(mine, text ? text : "");
}

void zorDualString::dropPrefix(uint32_t n) {
  if (n == 0) return;
  // A wide form cannot be cut by narrow character counts (multi-byte text),
  // so it is dropped and made again from the narrow form on demand.
  if (wide && bstr) {
    // The conversion has to come before the free, or the only copy would be lost. If it fails, the
    // text stays uncut.
    if (!makeNarrow()) return;
    SysFreeString(bstr);
    bstr = nullptr;
  }
  if (narrow) {
    size_t len = strlen(narrow);
    size_t cut = std::min<size_t>(n, len);
    // The extra byte moves the NUL. Cutting 2 from "hello" moves 4 bytes and leaves "llo"; a cut
    // longer than the text leaves "".
    memmove(narrow, narrow + cut, len - cut + 1);
  }
  // Only a byte BSTR gets here. It is cut by the same number of bytes as the narrow form, so the
  // two stay equal.
  if (bstr) {
    char *bytes = reinterpret_cast<char *>(bstr);
    size_t len = strnlen(bytes, SysStringByteLen(bstr));
    size_t cut = std::min<size_t>(n, len);
    memmove(bytes, bytes + cut, len - cut);
    memset(bytes + len - cut, 0, cut);
  }
}

// ---- CStringFunnel ----

namespace {
zorHeap *newFunnelHeap() { return ZorCreateHeapEx(0, 4096, "CStringFunnel"); }
}  // namespace

CStringFunnel::CStringFunnel(uint16_t convertFlag) : heap(newFunnelHeap()), convert(convertFlag) {}

CStringFunnel::~CStringFunnel() { ZorDestroyHeap(heap); }

char *CStringFunnel::toNarrow(const wchar_t *text) {
  if (!text) return nullptr;
  if (!convert) return reinterpret_cast<char *>(const_cast<wchar_t *>(text));
  if (!heap && !(heap = newFunnelHeap())) return nullptr;
  // A length of -1 makes the count include the terminator, so "abc" gives 4 and the copy needs no
  // extra byte.
  int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return nullptr;
  char *copy = static_cast<char *>(ZorAllocMem(heap, (uint32_t)n));
  if (copy) WideCharToMultiByte(CP_ACP, 0, text, -1, copy, n, nullptr, nullptr);
  return copy;
}

// Pointers handed out by converting calls die here. If the new heap can't be made, toNarrow tries
// again.
void CStringFunnel::resetHeap() {
  ZorDestroyHeap(heap);
  heap = newFunnelHeap();
}

// ---- zorResText ----

zorResText::zorResText(zorInstance *inst, const char *text)
    : instance(inst), textBlock(text ? zorInstStrDup(inst, text) : nullptr), id(0), minimum(0) {}

zorResText::zorResText(zorInstance *inst, unsigned resId, uint32_t minSize)
    : instance(inst), id(resId), minimum(minSize) {}

zorResText::~zorResText() { release(); }

const char *zorResText::text() {
  if (textBlock) return textBlock;
  if (id) {
    char buf[ZOR_RES_TEXT_SIZE];
    // The "not found" text is cached like a real one, so a missing entry is looked up once until
    // release.
    if (!zorLoadResString(instance, id, buf, sizeof buf))
      snprintf(buf, sizeof buf, ZOR_MISSING_RESOURCE_FORMAT, (int)id);
    textBlock = zorInstStrDup(instance, buf);
  } else if (minimum) {
    textBlock = static_cast<char *>(zorInstAlloc(instance, minimum));
  }
  return textBlock ? textBlock : "";
}

// The id and minimum are kept, so after a null text the next text() call loads the entry again.
zorStatus zorResText::setText(const char *text) {
  release();
  if (!text) return 0;
  textBlock = zorInstStrDup(instance, text);
  return textBlock ? 0 : ZOR_ERR_OUT_OF_MEMORY;
}

void zorResText::release() {
  zorInstFree(textBlock);
  textBlock = nullptr;
}
