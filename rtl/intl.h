// International settings: the process-wide block read from the WIN.INI
// section "intl" at library start.
#pragma once
#include <stdint.h>

#pragma pack(push, 1)
struct zorIntlSettings {
  int32_t countryCode;       // iCountry      1
  char *countryName;         // sCountry      "United States"
  char *language;            // sLanguage     "enu"
  char listSeparator;        // sList         ','
  int32_t measure;           // iMeasure      1
  int32_t clock24;           // iTime         0
  char timeSeparator;        // sTime         ':'
  char *amSuffix;            // s1159         "AM"
  char *pmSuffix;            // s2359         "PM"
  int32_t hourLeadingZero;   // iTLZero       0
  char dateSeparator;        // sDate         '/'
  char *shortDate;           // sShortDate    "M/d/yy"
  char *longDate;            // sLongDate     "dddd, MMMM dd, yyyy"
  char currencySymbol;       // sCurrency     '$'
  int32_t currencyPosition;  // iCurrency     0
  int32_t currencyDigits;    // iCurrDigits   2
  int32_t negativeCurrency;  // iNegCurr      0
  char thousandSeparator;    // sThousand     ','
  char decimalSeparator;     // sDecimal      '.'
  int32_t digits;            // iDigits       2
  int32_t leadingZero;       // iLzero        0
  int32_t monthBeforeDay;    // derived from the short date pattern
  int32_t yearFirst;         // derived
};
#pragma pack(pop)

// The process-wide block (never null; defaults until first loaded).
zorIntlSettings *zorIntl();
// Reads the section "intl" into the process-wide block (library start, and
// the compiler's "restore" date order). Texts are fresh copies each time.
void loadIntlSettings();
// Reads the section into a given block; its old texts are released.
void loadIntlSettings(zorIntlSettings *block);
// Releases the texts of the process-wide block (library detach), or of a
// given block; they fall back to the defaults.
void releaseIntlSettings();
void releaseIntlSettings(zorIntlSettings *block);
// Reads another profile section into a block (tests use a missing section to
// see every default).
void loadIntlSettingsFrom(zorIntlSettings *block, const char *section);
// Sets the two derived date-order flags directly (compiler date-order option).
void setIntlDateOrder(int32_t monthBeforeDay, int32_t yearFirst);
// The derived flags of a short date pattern.
void intlDateOrderOfPattern(const char *pattern, int32_t *monthBeforeDay, int32_t *yearFirst);
