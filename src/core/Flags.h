#pragma once
// A set of the bits of a flag enum (an enum class whose enumerators are single bits). It takes
// an enumerator, a set or nothing, never a bare number: a number that crosses a process or a
// file as a mask comes in through fromBits and leaves through bits.
#include <type_traits>

template <class Enum>
class Flags {
    static_assert(std::is_enum_v<Enum>);

public:
    using Bits = std::underlying_type_t<Enum>;

    constexpr Flags() = default;
    constexpr Flags(Enum bit) : m_bits(static_cast<Bits>(bit)) {}

    static constexpr Flags fromBits(Bits bits)
    {
        Flags flags;
        flags.m_bits = bits;
        return flags;
    }
    constexpr Bits bits() const { return m_bits; }

    constexpr bool empty() const { return m_bits == 0; }
    constexpr explicit operator bool() const { return m_bits != 0; }
    // Every bit of the enumerator (or set) is in this set.
    constexpr bool has(Flags other) const { return (m_bits & other.m_bits) == other.m_bits; }

    constexpr Flags& operator|=(Flags other)
    {
        m_bits |= other.m_bits;
        return *this;
    }
    constexpr Flags& operator&=(Flags other)
    {
        m_bits &= other.m_bits;
        return *this;
    }
    friend constexpr Flags operator|(Flags a, Flags b) { return a |= b; }
    friend constexpr Flags operator&(Flags a, Flags b) { return a &= b; }
    friend constexpr bool operator==(Flags a, Flags b) = default;

private:
    Bits m_bits = 0;
};

// Two enumerators of a flag enum make a set: declares `a | b` for the enum.
#define STREVIX_FLAG_ENUM(Enum)                                                               \
    constexpr Flags<Enum> operator|(Enum a, Enum b) { return Flags<Enum>(a) | b; }
