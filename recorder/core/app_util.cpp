// Progress lines, date helpers, CRC-16 and memory wrappers of the recorder.
#include "app_util.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

void OEM_APP_Printf(const char* format, ...)
{
    if (!format)
        return;
    char text[512];
    va_list list;
    va_start(list, format);
    // Text longer than 511 characters is cut off by vsnprintf.
    std::vsnprintf(text, sizeof text, format, list);
    va_end(list);
    std::printf("\33[1;33;44m [%s] \33[0m\r\n", text);
}

char* GetCurrentTime(char* buffer, int length)
{
    // A length of 16 is enough: "YYYYMMDD_hhmmss" has 15 characters plus the terminator.
    if (!buffer || length < 16)
        return nullptr;
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%4d%02d%02d_%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::snprintf(buffer, static_cast<std::size_t>(length), "%s", text);
    return buffer;
}

int IsLeapYear(int year)
{
    // Gregorian rules: 1900 gives 0, 2000 gives 1, and 2024 gives 1.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int CalcDays(const DvrDate* date)
{
    static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (!date)
        return 0;
    // Example: 1 March 1972 is 1 + 31 (January) + 29 (leap February) + 365 + 365 (1970 and 1971) =
    // 791.
    int days = date->day;
    // `m <= 12` limits the month loop even when `month` is out of range.
    for (int m = 1; m < date->month && m <= 12; ++m)
        days += (m == 2 && IsLeapYear(date->year)) ? 29 : kMonthDays[m - 1];
    for (int y = 1970; y < date->year; ++y)
        days += IsLeapYear(y) ? 366 : 365;
    return days;
}

namespace {

struct Crc16Table {
    std::uint16_t entry[256];
    Crc16Table()
    {
        for (int i = 0; i < 256; ++i) {
            // Each entry is the CRC register after the byte i, placed in the high half, is shifted
            // through eight steps. Entry 1 comes out as 0x1021.
            std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
            for (int bit = 0; bit < 8; ++bit)
                crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
            entry[i] = crc;
        }
    }
};

}  // namespace

std::uint16_t Crc16(const void* data, std::size_t length)
{
    // The table is built on first use; a function-local static is initialised once, even across
    // threads.
    static const Crc16Table table;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::uint16_t crc = 0;
    // Null data or a zero length gives 0. The single byte 0x01 gives table entry 1, which is
    // 0x1021.
    for (std::size_t i = 0; bytes && i < length; ++i)
        crc = static_cast<std::uint16_t>((crc << 8) ^ table.entry[((crc >> 8) ^ bytes[i]) & 0xFF]);
    return crc;
}

void* BBOX_AllocateMem(std::size_t size)
{
    // A zero size is asked for as one byte, so calloc is never called with 0.
    return std::calloc(1, size ? size : 1);
}

void* BBOX_ReallocateMem(void* address, std::size_t size)
{
    return std::realloc(address, size);
}

void BBOX_FreeMem(void* address)
{
    std::free(address);
}

void BBOX_PrintMemInfo()
{
}
