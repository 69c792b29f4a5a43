// International settings from the WIN.INI section "intl".
#include "intl.h"
#include <windows.h>
#include <string.h>
#include "heap.h"
#include "process.h"

namespace {

// Keeps one shared block of regional settings, filled from profile entries with built-in values
// for missing keys. A load builds a complete new block, derives the date order from its short date
// pattern, swaps it in and then frees the replaced texts. Text fields point either to static
// defaults or to heap copies, and release tells them apart by address.
const char kIntlSection[] = "intl";
// GetProfileStringA counts the terminating null in this size, so at most 79 characters of a value
// are kept.
constexpr DWORD kTextBuffer = 80;

// Read-only defaults: the block points at these until the first load, and
// after a text could not be copied.
char kDefCountry[] = "United States";
char kDefLanguage[] = "enu";
char kDefAm[] = "AM";
char kDefPm[] = "PM";
char kDefShortDate[] = "M/d/yy";
char kDefLongDate[] = "dddd, MMMM dd, yyyy";

// loadIntlSettingsFrom repeats these values as its fallbacks, so change both together.
zorIntlSettings defaults() {
  zorIntlSettings s;
  s.countryCode = 1;
  s.countryName = kDefCountry;
  s.language = kDefLanguage;
  s.listSeparator = ',';
  s.measure = 1;
  s.clock24 = 0;
  s.timeSeparator = ':';
  s.amSuffix = kDefAm;
  s.pmSuffix = kDefPm;
  s.hourLeadingZero = 0;
  s.dateSeparator = '/';
  s.shortDate = kDefShortDate;
  s.longDate = kDefLongDate;
  s.currencySymbol = '$';
  s.currencyPosition = 0;
  s.currencyDigits = 2;
  s.negativeCurrency = 0;
  s.thousandSeparator = ',';
  s.decimalSeparator = '.';
  s.digits = 2;
  s.leadingZero = 0;
  s.monthBeforeDay = 1;
  s.yearFirst = 0;
  return s;
}

zorIntlSettings gIntl = defaults();

// Compares addresses, not contents: a heap copy that reads "AM" is not a default and must be
// freed.
bool isDefaultText(const char *p) {
  return p == kDefCountry || p == kDefLanguage || p == kDefAm || p == kDefPm ||
         p == kDefShortDate || p == kDefLongDate;
}

// Resetting the pointer to its static default makes a second release harmless.
void releaseText(char *&p, char *fallback) {
  if (p && !isDefaultText(p)) ZorFreeMem(p);
  p = fallback;
}

// Copies a profile text into the DLL-global heap; the default stays when
// no heap is there or memory is short.
char *readText(const char *section, const char *key, const char *def, char *fallback) {
  char buffer[kTextBuffer + 1] = {};
  GetProfileStringA(section, key, def, buffer, kTextBuffer);
  char *copy = allocCtxStrDup(zorDllHeapOwner(), buffer);
  return copy ? copy : fallback;
}

// Keeps the first character only, so "kr" gives 'k'; a key that is present but empty gives 0.
char readChar(const char *section, const char *key, const char *def) {
  char buffer[kTextBuffer + 1] = {};
  GetProfileStringA(section, key, def, buffer, kTextBuffer);
  return buffer[0];
}

int32_t readInt(const char *section, const char *key, int32_t def) {
  return (int32_t)GetProfileIntA(section, key, def);
}

void releaseTexts(zorIntlSettings *s) {
  releaseText(s->countryName, kDefCountry);
  releaseText(s->language, kDefLanguage);
  releaseText(s->amSuffix, kDefAm);
  releaseText(s->pmSuffix, kDefPm);
  releaseText(s->shortDate, kDefShortDate);
  releaseText(s->longDate, kDefLongDate);
}

}  // namespace

// This is the live block; a text pointer taken from it may be freed by the next load.
zorIntlSettings *zorIntl() { return &gIntl; }

// Scans until the first day or month letter; a 'y' met before that sets yearFirst. "M/d/yy" gives
// 1 and 0, "dd.MM.yyyy" gives 0 and 0, "yyyy-MM-dd" gives 1 and 1. A null or empty pattern gives 1
// and 0.
void intlDateOrderOfPattern(const char *pattern, int32_t *monthBeforeDay, int32_t *yearFirst) {
  int32_t mbd = 1, yf = 0;
  for (const char *p = pattern; p && *p; ++p) {
    if (*p == 'y') yf = 1;
    else if (*p == 'd' || *p == 'D') {
      mbd = 0;
      break;
    } else if (*p == 'm' || *p == 'M') {
      break;
    }
  }
  *monthBeforeDay = mbd;
  *yearFirst = yf;
}

// The target must already hold valid text pointers, because its previous texts are released at the
// end.
void loadIntlSettingsFrom(zorIntlSettings *s, const char *section) {
  if (!s || !section) return;
  // Starts uninitialised, so every field needs an assignment below.
  zorIntlSettings n;
  n.countryCode = readInt(section, "iCountry", 1);
  n.countryName = readText(section, "sCountry", kDefCountry, kDefCountry);
  n.language = readText(section, "sLanguage", kDefLanguage, kDefLanguage);
  n.listSeparator = readChar(section, "sList", ",");
  n.measure = readInt(section, "iMeasure", 1);
  n.clock24 = readInt(section, "iTime", 0);
  n.timeSeparator = readChar(section, "sTime", ":");
  n.amSuffix = readText(section, "s1159", kDefAm, kDefAm);
  n.pmSuffix = readText(section, "s2359", kDefPm, kDefPm);
  n.hourLeadingZero = readInt(section, "iTLZero", 0);
  n.dateSeparator = readChar(section, "sDate", "/");
  n.shortDate = readText(section, "sShortDate", kDefShortDate, kDefShortDate);
  n.longDate = readText(section, "sLongDate", kDefLongDate, kDefLongDate);
  n.currencySymbol = readChar(section, "sCurrency", "$");
  n.currencyPosition = readInt(section, "iCurrency", 0);
  n.currencyDigits = readInt(section, "iCurrDigits", 2);
  n.negativeCurrency = readInt(section, "iNegCurr", 0);
  n.thousandSeparator = readChar(section, "sThousand", ",");
  n.decimalSeparator = readChar(section, "sDecimal", ".");
  n.digits = readInt(section, "iDigits", 2);
  n.leadingZero = readInt(section, "iLzero", 0);
  // Must follow the sShortDate read, whose pattern it examines.
  intlDateOrderOfPattern(n.shortDate, &n.monthBeforeDay, &n.yearFirst);
  // Readers on other threads see either the old or the new block's texts;
  // the old ones are released only after the new ones are in place.
  zorIntlSettings old = *s;
  *s = n;
  releaseTexts(&old);
}

void loadIntlSettings(zorIntlSettings *s) { loadIntlSettingsFrom(s, kIntlSection); }

void loadIntlSettings() { loadIntlSettings(&gIntl); }

// Numbers and separators stay as loaded; only the texts return to their defaults.
void releaseIntlSettings(zorIntlSettings *s) {
  if (s) releaseTexts(s);
}

void releaseIntlSettings() { releaseTexts(&gIntl); }

// Lasts until the next load of the shared block, which derives both flags from the pattern again.
void setIntlDateOrder(int32_t monthBeforeDay, int32_t yearFirst) {
  gIntl.monthBeforeDay = monthBeforeDay;
  gIntl.yearFirst = yearFirst;
}
