/* Dates: Double serial numbers counting days from 30 December 1899 (day 0),
 * the fraction the time of day. For negative serials the time part carries
 * the day's sign: 29 December 1899 at noon is -1.5. */
#ifndef ZOR_DATE_H
#define ZOR_DATE_H

#include "zor_types.h"

ZOR_BEGIN_DECLS

/* Builds the serial of a date and time; years below 100 are 19xx. Returns 0,
 * or 1 for an invalid date or time (year above 9999 included), the output then
 * unchanged. A null output only validates. */
ZOR_API(short) ZorBuildDate(uint16_t year, uint16_t month, uint16_t day, uint16_t hour,
                            uint16_t minute, uint16_t second, double *serial);
/* Splits a serial into its fields; each output may be null. Weekday 1 is
 * Sunday; day of year and week are 1-based. Years outside 100..9999 read as
 * 1 January 100 or 31 December 9999. */
ZOR_API(void) ZorDissectDate(double serial, uint16_t *year, uint16_t *month, uint16_t *day,
                             uint16_t *weekday, uint16_t *dayOfYear, uint16_t *weekOfYear,
                             uint16_t *hour, uint16_t *minute, uint16_t *second);

ZOR_END_DECLS

#endif
