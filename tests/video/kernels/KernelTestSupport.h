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

// The kernel forms: portable, SSE2 (Simd) and, where the processor has it, AVX2 (else the AVX2
// level runs the SSE2 kernels). The SIMD forms give the same bytes as each other.
enum class Form { Portable, Simd, Avx2 };

inline std::string formName(Form f) { return f == Form::Portable ? "Portable" : f == Form::Simd ? "Simd" : "Avx2"; }

// Limits the kernels to one form for the lifetime of the object.
class ScopedForm {
public:
    explicit ScopedForm(Form f) : m_previous(kernelLevel())
    {
        setKernelLevel(f == Form::Portable ? KernelLevel::Portable : f == Form::Simd ? KernelLevel::Sse2 : KernelLevel::Avx2);
    }
    ~ScopedForm() { setKernelLevel(m_previous); }
    ScopedForm(const ScopedForm&) = delete;
    ScopedForm& operator=(const ScopedForm&) = delete;

private:
    KernelLevel m_previous;
};

inline bool simdRuns(Form f) { return f != Form::Portable && hasSse2() != 0; }

inline void fillRandom(uint8_t* p, size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(rng());
}

inline const std::vector<Form>& bothForms()
{
    static const std::vector<Form> forms{Form::Portable, Form::Simd, Form::Avx2};
    return forms;
}

}  // namespace kernels::test
