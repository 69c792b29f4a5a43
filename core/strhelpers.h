// Small text objects: a text kept in narrow (ANSI) and BSTR form, a funnel
// that turns wide strings into narrow copies freed all at once, and a message
// text loaded from the string table on first use. All are allocated from an
// instance's heap (new (instance) T(...)); a null instance means a private
// process-wide heap.
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <stddef.h>
#include <stdint.h>
#include "zor_types.h"

// Objects that live in an instance's heap. operator new gives null when the
// heap is exhausted (the constructor is then not run).
class zorInstObject {
public:
  virtual ~zorInstObject() {}
  static void *operator new(size_t size, zorInstance *instance) noexcept;
  static void operator delete(void *block) noexcept;
  // Used only when a constructor throws.
  static void operator delete(void *block, zorInstance *instance) noexcept;
};

// Memory of an instance heap (zero-filled; null when out of memory).
void *zorInstAlloc(zorInstance *instance, uint32_t size);
char *zorInstStrDup(zorInstance *instance, const char *text);
void zorInstFree(void *block);

// One text in narrow and BSTR form; either is made from the other on demand.
// With the wide flag the BSTR holds UTF-16 text (ANSI code page conversions);
// without it the BSTR holds the narrow bytes themselves.
class zorDualString : public zorInstObject {
public:
  zorDualString(zorInstance *instance, uint16_t wide, uint32_t minSize);
  ~zorDualString() override;
  zorDualString(const zorDualString &) = delete;
  zorDualString &operator=(const zorDualString &) = delete;

  // Each returns 0, or 7 when memory ran out (the text is then empty).
  zorStatus assign(const char *text);  // null: empty
  zorStatus assignBstr(BSTR text);
  zorStatus append(const char *text);

  // Null only when there is no text, the minimum size is 0, or memory ran out.
  char *getText();
  BSTR getBstr();
  // Frees both forms and hands out the BSTR field for an OLE output argument.
  BSTR *bstrOut();
  // Makes the BSTR form (the narrow form is dropped); null past its end.
  wchar_t *wideAt(uint32_t index);
  // Frees both forms; the narrow form becomes a zeroed buffer of
  // max(n, minimum size) bytes, which is returned.
  char *resetNarrow(uint32_t n);
  // Loads a string-table entry as the narrow text; 0 when missing.
  int loadString(HINSTANCE module, unsigned id);
  uint32_t length() const;
  uint32_t minSize() const { return minimum; }
  // lstrcmpiA with the text; 0 when this text is empty.
  int compareNoCase(const char *text);
  void dropPrefix(uint32_t n);

  uint16_t wide;
  BSTR bstr = nullptr;
  zorInstance *instance;
  char *narrow = nullptr;
  uint32_t minimum;

private:
  void freeBoth();
  bool makeNarrow();
  bool makeBstr();
};

// Converts wide strings to narrow copies kept in a private heap, which goes
// away (with every copy) when the funnel is reset or destroyed.
class CStringFunnel : public zorInstObject {
public:
  explicit CStringFunnel(uint16_t convert);
  ~CStringFunnel() override;
  CStringFunnel(const CStringFunnel &) = delete;
  CStringFunnel &operator=(const CStringFunnel &) = delete;

  // Null for null; the pointer itself without the convert flag; else a copy
  // (null when memory ran out).
  char *toNarrow(const wchar_t *text);
  void resetHeap();

  zorHeap *heap;
  uint16_t convert;
};

// A message text loaded from the string table on first use.
class zorResText : public zorInstObject {
public:
  zorResText(zorInstance *instance, const char *text);
  zorResText(zorInstance *instance, unsigned id, uint32_t minSize);
  ~zorResText() override;
  zorResText(const zorResText &) = delete;
  zorResText &operator=(const zorResText &) = delete;

  // Never null. A missing entry gives "resource id: <id> not found"; without
  // an id, a zeroed buffer of the minimum size, or "" when it is 0.
  const char *text();
  // Replaces the text with a copy (null: none); 7 when memory ran out.
  zorStatus setText(const char *text);
  void release();

  zorInstance *instance;
  char *textBlock = nullptr;
  uint32_t id;
  uint32_t minimum;
};

// The text of a missing string-table entry.
#define ZOR_MISSING_RESOURCE_FORMAT "resource id: %d not found"
// Buffer size for one string-table entry, NUL included.
#define ZOR_RES_TEXT_SIZE 256
