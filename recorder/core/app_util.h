// Small services of the recorder: application progress lines, date helpers,
// the CRC of the camera update, and the memory wrappers of the storage
// manager.
//
// Thread contract: every function may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// Prints the formatted text as "\33[1;33;44m [%s] \33[0m\r\n"; a null
// format prints nothing.
void OEM_APP_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The local time as "YYYYMMDD_hhmmss" in `buffer`; null (buffer untouched)
// when `length` is below 16.
char* GetCurrentTime(char* buffer, int length);

struct DvrDate {
    int day;    // 1..31
    int month;  // 1..12
    int year;   // full year
};
int IsLeapYear(int year);
// Day number of a date; 1 January 1970 is day 1.
int CalcDays(const DvrDate* date);

// CRC-16/XMODEM: polynomial 0x1021, initial 0, no reflection, no final XOR.
std::uint16_t Crc16(const void* data, std::size_t length);

void* BBOX_AllocateMem(std::size_t size);  // zeroed
void* BBOX_ReallocateMem(void* address, std::size_t size);
void BBOX_FreeMem(void* address);
void BBOX_PrintMemInfo();
