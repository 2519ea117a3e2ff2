// Little-endian integer fields at any byte offset. The shared records place
// 32-bit fields at offsets that are not multiples of 4, so a field is kept as
// bytes and read or written whole through memcpy (one unaligned access).
#pragma once

#include <cstdint>
#include <cstring>

template <typename T>
class LeField {
public:
    operator T() const
    {
        T value;
        std::memcpy(&value, m_bytes, sizeof value);
        return value;
    }
    LeField& operator=(T value)
    {
        std::memcpy(m_bytes, &value, sizeof value);
        return *this;
    }
    LeField& operator+=(T delta) { return *this = static_cast<T>(*this + delta); }
    LeField& operator-=(T delta) { return *this = static_cast<T>(*this - delta); }

private:
    unsigned char m_bytes[sizeof(T)];
};

using Le32 = LeField<std::int32_t>;
using Le64 = LeField<std::int64_t>;
static_assert(sizeof(Le32) == 4 && alignof(Le32) == 1, "Le32 is 4 unaligned bytes");
static_assert(sizeof(Le64) == 8 && alignof(Le64) == 1, "Le64 is 8 unaligned bytes");
