// Real code for the instruction decoder to read: built with g++ for 32-bit and 64-bit code at
// several optimisation levels and instruction sets, then disassembled by objdump. It is never
// run; what matters is the variety of encodings the compiler and the assembler produce.
#include <cmath>
#include <cstdint>
#include <cstring>

extern "C" {

int16_t fixture_shorts(int16_t a, int16_t b, uint16_t* out)
{
    out[0] = static_cast<uint16_t>(a * 7 + b);
    out[1] = static_cast<uint16_t>(a >> 3);
    out[2] = static_cast<uint16_t>(b ^ 0x1234);
    return static_cast<int16_t>(a * b - 300);
}

int64_t fixture_wide(int64_t a, int64_t b, uint64_t c)
{
    int64_t r = a * b + static_cast<int64_t>(c >> 7);
    r ^= static_cast<int64_t>(c * 0x9E3779B97F4A7C15ull);
    return r / (b | 1) + (a % 13);
}

long double fixture_x87(long double a, long double b, int n)
{
    long double r = a;
    for (int i = 0; i < n; ++i)
        r = r * b + std::sqrt(a) - static_cast<long double>(i) / 3.0L;
    return std::fabs(r) > 1e10L ? std::floor(r) : r * 0.5L;
}

double fixture_float(const float* v, int n, double scale)
{
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += v[i] * scale + std::sin(static_cast<double>(v[i]));
    return sum < 0 ? -sum : sum;
}

int fixture_switch(int k, const char* s)
{
    switch (k) {
    case 0: return s[0];
    case 1: return s[1] * 3;
    case 2: return static_cast<int>(std::strlen(s));
    case 3: return s[2] ^ 0x55;
    case 4: return -k;
    case 5: return k << 4;
    case 7: return __builtin_popcount(static_cast<unsigned>(k) * 1234567u);
    case 9: return __builtin_ctz(static_cast<unsigned>(k) | 0x100u);
    default: return static_cast<int>(__builtin_bswap32(static_cast<uint32_t>(k)));
    }
}

void fixture_copy(char* dst, const char* src, unsigned n, unsigned char fill)
{
    std::memcpy(dst, src, n);
    std::memset(dst + n, fill, 37);
    for (unsigned i = 0; i < n; ++i)
        dst[i] = static_cast<char>(dst[i] < 'a' ? dst[i] + 32 : dst[i]);
}

unsigned fixture_bits(unsigned a, unsigned b, unsigned char c)
{
    unsigned r = (a << (b & 31)) | (a >> (32 - (b & 31)));
    r += c > 100 ? a : b;
    r ^= static_cast<unsigned>(static_cast<signed char>(c));
    return r % 1000003u;
}

struct FixtureShape {
    virtual ~FixtureShape() = default;
    virtual int area() const = 0;
};

int fixture_virtual(const FixtureShape* const* shapes, int n)
{
    int total = 0;
    for (int i = 0; i < n; ++i)
        total += shapes[i]->area();
    return total;
}

// Encodings a compiler rarely picks, written out: every form below is decoded and compared.
#if defined(__i386__)
__attribute__((naked)) void fixture_encodings()
{
    asm volatile(
        "enter $16, $1\n"
        "leave\n"
        "ret $8\n"
        "lret $4\n"
        "lret\n"
        "int $0x80\n"
        "int3\n"
        "into\n"
        "aam\n"
        "aad $7\n"
        "daa\n"
        "xlat\n"
        "pusha\n"
        "popa\n"
        "push $0x12345678\n"
        "push $5\n"
        "pushw $0x1234\n"
        "imul $1000, %ecx, %edx\n"
        "imul $3, %ecx, %edx\n"
        "imulw $1000, %cx, %dx\n"
        "testb $1, (%eax)\n"
        "testl $0x10000, 8(%ebp)\n"
        "testw $0x100, (%esi)\n"
        "notl (%ebx,%esi,4)\n"
        "negb 0x12345678(,%edi,2)\n"
        "mov 0x12345678, %eax\n"
        "mov %al, 0x12345678\n"
        "addr16 mov 0x1234, %eax\n"
        "addr16 mov (%bx,%si), %eax\n"
        "addr16 mov 0x10(%bp,%di), %ecx\n"
        "addr16 mov 0x1234(%bx), %edx\n"
        "movw $0x1234, 4(%esp)\n"
        "movb $7, -3(%ebp)\n"
        "movl $0x11223344, (%eax,%ebx,8)\n"
        "mov %es, %ax\n"
        "mov %ax, %ds\n"
        "lds (%eax), %ebx\n"
        "les 4(%ecx), %edx\n"
        "bound %eax, (%ecx)\n"
        "arpl %ax, (%ebx)\n"
        "ljmp $0x10, $0x1000\n"
        "lcall $0x10, $0x2000\n"
        "ljmpw $0x10, $0x1000\n"
        "jmp *(%eax)\n"
        "call *8(%ebx)\n"
        "jmp *0x12345678(,%eax,4)\n"
        "rol $3, %eax\n"
        "shrl $5, 12(%esi)\n"
        "sar %cl, %edx\n"
        "shld $3, %eax, %ebx\n"
        "shrd %cl, %eax, (%ebx)\n"
        "bt $7, %eax\n"
        "btsl $31, (%ecx)\n"
        "cmpxchg8b (%esi)\n"
        "cmpxchg %ecx, (%edx)\n"
        "lock xadd %eax, (%ecx)\n"
        "rep movsl\n"
        "repne scasb\n"
        "bswap %esi\n"
        "cpuid\n"
        "rdtsc\n"
        "lfence\n"
        "pause\n"
        "cmovne 4(%eax), %ecx\n"
        "setg %al\n"
        "movzbl (%eax), %ecx\n"
        "movswl 2(%eax), %edx\n"
        "popcnt %eax, %ecx\n"
        "lzcnt (%eax), %ecx\n"
        "tzcnt %eax, %ecx\n"
        "nop\n"
        "xchg %ax, %ax\n"
        "nopl (%eax)\n"
        "nopw 0x0(%eax,%eax,1)\n"
        "nopl 0x12345678(%eax,%eax,1)\n"
        "endbr32\n"
        "prefetcht0 (%eax)\n"
        "fld1\n"
        "fldz\n"
        "fadd %st(1), %st\n"
        "fmul %st, %st(2)\n"
        "fsubp\n"
        "fdivrp %st, %st(3)\n"
        "flds 4(%esp)\n"
        "fldl 0x12345678\n"
        "fldt (%eax,%ecx,4)\n"
        "fstps -8(%ebp)\n"
        "fistpll (%esp)\n"
        "fildl 0x10(%ebx)\n"
        "fnstsw %ax\n"
        "fnstcw 2(%esp)\n"
        "fldcw (%esp)\n"
        "fucomip %st(1), %st\n"
        "fxch %st(3)\n"
        "fsqrt\n"
        "fsincos\n"
        "fcmovbe %st(1), %st\n"
        "fiaddl (%eax)\n"
        "fbstp (%ecx)\n"
        "frstor (%eax)\n"
        "fxsave (%eax)\n"
        "ldmxcsr 4(%esp)\n"
        "movaps %xmm0, %xmm1\n"
        "movups 16(%eax), %xmm2\n"
        "addps %xmm1, %xmm0\n"
        "movd %xmm0, %eax\n"
        "movq %mm0, %mm1\n"
        "pshufw $0x1b, %mm0, %mm1\n"
        "pshufd $0x1b, %xmm0, %xmm1\n"
        "psrlw $3, %xmm2\n"
        "cmpps $2, %xmm1, %xmm0\n"
        "shufps $0x44, (%eax), %xmm3\n"
        "pinsrw $2, %eax, %xmm1\n"
        "pextrw $3, %xmm1, %eax\n"
        "movnti %eax, (%ecx)\n"
        "pshufb %xmm1, %xmm0\n"
        "pmulld 16(%eax), %xmm2\n"
        "palignr $4, %xmm1, %xmm0\n"
        "pextrd $1, %xmm1, (%eax)\n"
        "roundsd $4, %xmm1, %xmm0\n"
        "crc32b %al, %ecx\n"
        "movbe (%eax), %ecx\n"
        "emms\n"
        "vmread %eax, %ebx\n"
        "vmwrite (%eax), %ebx\n"
        "ud2\n"
        "ud1 %eax, %ecx\n"
        "vaddps %ymm1, %ymm2, %ymm3\n"
        "vmovdqu 32(%eax), %ymm0\n"
        "vpermq $0x4e, %ymm1, %ymm2\n"
        "vpshufd $0x1b, %xmm1, %xmm2\n"
        "vpblendd $0xf0, %ymm1, %ymm2, %ymm3\n"
        "vfmadd231ps %ymm1, %ymm2, %ymm3\n"
        "vpsrlq $4, %ymm1, %ymm2\n"
        "vzeroupper\n"
        "vpaddd %zmm1, %zmm2, %zmm3\n"
        "vmovdqu64 64(%eax), %zmm0\n"
        "vpternlogd $0x96, %zmm1, %zmm2, %zmm3\n"
        "vshufps $0x44, %zmm1, %zmm2, %zmm3{%k1}\n"
        "hlt\n"
        "loop .\n"
        "jecxz .\n"
        "jmp .\n"
        "jmp .+0x1000\n"
        "jne .+0x1000\n"
        "call .+0x1000\n"
        "ret\n");
}
#elif defined(__x86_64__)
__attribute__((naked)) void fixture_encodings()
{
    asm volatile(
        "push %rbp\n"
        "push %r15\n"
        "mov %rsp, %rbp\n"
        "sub $0x1000, %rsp\n"
        "sub $0x18, %rsp\n"
        "movabs $0x1122334455667788, %rax\n"
        "movabs $0x1122334455667788, %r11\n"
        "mov $0x12345678, %r9d\n"
        "movabs 0x1122334455667788, %eax\n"
        "movabs %al, 0x1122334455667788\n"
        "mov 0x12345678(%rip), %rax\n"
        "lea 0x100(%rip), %rsi\n"
        "cmpl $5, 0x100(%rip)\n"
        "cmpq $0x12345678, 0x100(%rip)\n"
        "movl $0x10, 0x100(%rip)\n"
        "testb $1, 0x100(%rip)\n"
        "call *0x100(%rip)\n"
        "jmp *0x100(%rip)\n"
        "movsxd %eax, %r10\n"
        "mov %fs:0x28, %rax\n"
        "mov %gs:(%rax), %rbx\n"
        "imul $1000, %rcx, %r12\n"
        "testq $0x10000, 8(%r13)\n"
        "testw $0x100, (%rsi)\n"
        "mov 0x12345678(,%r14,8), %r8\n"
        "mov (%r13), %eax\n"
        "mov (%r12), %eax\n"
        "push $0x12345678\n"
        "pushw $0x1234\n"
        "enter $16, $1\n"
        "leave\n"
        "ret $8\n"
        "lretq\n"
        "syscall\n"
        "endbr64\n"
        "nopw %cs:0x0(%rax,%rax,1)\n"
        ".byte 0x66, 0x66, 0x2e, 0x0f, 0x1f, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00\n"
        "xchg %ax, %ax\n"
        "lock cmpxchg16b (%rdi)\n"
        "rep stosq\n"
        "bswap %r9\n"
        "popcnt %rax, %rcx\n"
        "tzcnt %r8, %r9\n"
        "fldt 0x10(%rsp)\n"
        "fstpt (%rdi)\n"
        "fnstcw 6(%rsp)\n"
        "faddp\n"
        "fildll 0x100(%rip)\n"
        "movaps %xmm8, %xmm9\n"
        "movdqa 0x100(%rip), %xmm0\n"
        "pshufd $0x1b, %xmm10, %xmm11\n"
        "pinsrq $1, %rax, %xmm1\n"
        "pextrq $1, %xmm1, 0x100(%rip)\n"
        "cvtsi2sd %rax, %xmm0\n"
        "crc32q %rax, %rcx\n"
        "vmovdqu 0x100(%rip), %ymm0\n"
        "vpermq $0x4e, %ymm11, %ymm12\n"
        "vpcmpeqb (%rdi), %ymm0, %ymm1\n"
        "vpmovmskb %ymm1, %eax\n"
        "vpbroadcastb %xmm0, %ymm0\n"
        "vzeroupper\n"
        "andn %eax, %ebx, %ecx\n"
        "shlx %rax, %rbx, %rcx\n"
        "rorx $3, %rax, %rbx\n"
        "vpaddd %zmm17, %zmm18, %zmm19\n"
        "vmovdqu64 0x100(%rip), %zmm20\n"
        "vpcmpb $4, (%rdi), %zmm16, %k1\n"
        "vpternlogd $0x96, %zmm1, %zmm2, %zmm3\n"
        "kmovq %k1, %rax\n"
        "vaddph %zmm1, %zmm2, %zmm3\n"
        "jrcxz .\n"
        "jmp .\n"
        "jmp .+0x1000\n"
        "je .+0x1000\n"
        "call .+0x1000\n"
        "bnd jmp .+0x1000\n"
        "hlt\n"
        "ret\n");
}
#endif

} // extern "C"
