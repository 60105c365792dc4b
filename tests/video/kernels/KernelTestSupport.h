#pragma once
// Shared fixtures of the kernel tests: guarded buffers, the two kernel forms, seeded content.
#include "video/kernels/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace kernels::test {

// A buffer with guard bytes on both sides; intact() says whether a kernel wrote outside it.
class GuardedBuffer {
public:
    static constexpr size_t kGuard = 64;
    static constexpr uint8_t kGuardByte = 0xc3;

    explicit GuardedBuffer(size_t size, uint8_t fill = 0) : m_size(size), m_bytes(size + 2 * kGuard, kGuardByte)
    {
        std::memset(data(), fill, size);
    }
    uint8_t* data() { return m_bytes.data() + kGuard; }
    const uint8_t* data() const { return m_bytes.data() + kGuard; }
    size_t size() const { return m_size; }
    uint8_t& operator[](size_t i) { return data()[i]; }
    uint8_t operator[](size_t i) const { return data()[i]; }
    bool intact() const
    {
        for (size_t i = 0; i < kGuard; ++i)
            if (m_bytes[i] != kGuardByte || m_bytes[kGuard + m_size + i] != kGuardByte) return false;
        return true;
    }

private:
    size_t m_size;
    std::vector<uint8_t> m_bytes;
};

enum class Form { Portable, Simd };

inline std::string formName(Form f) { return f == Form::Portable ? "Portable" : "Simd"; }

// Forces the portable kernels for the lifetime of the object when asked to.
class ScopedForm {
public:
    explicit ScopedForm(Form f) : m_previous(forcePortable()) { setForcePortable(f == Form::Portable); }
    ~ScopedForm() { setForcePortable(m_previous); }
    ScopedForm(const ScopedForm&) = delete;
    ScopedForm& operator=(const ScopedForm&) = delete;

private:
    bool m_previous;
};

inline bool simdRuns(Form f) { return f == Form::Simd && hasSse2() != 0; }

inline void fillRandom(uint8_t* p, size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(rng());
}

inline const std::vector<Form>& bothForms()
{
    static const std::vector<Form> forms{Form::Portable, Form::Simd};
    return forms;
}

}  // namespace kernels::test
