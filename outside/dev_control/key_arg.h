// The channel key argument of the card helper programs: exactly four
// lower-case hexadecimal digits ("a003").
#pragma once

#include <cstring>

inline bool ParseChannelKey(const char* text, int* key)
{
    if (!text || std::strlen(text) != 4)
        return false;
    int value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c >= '0' && *c <= '9')
            value = value * 16 + (*c - '0');
        else if (*c >= 'a' && *c <= 'f')
            value = value * 16 + (*c - 'a' + 10);
        else
            return false;
    }
    *key = value;
    return true;
}
