#include "ui/services/SignedInstaller.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// The descriptor number the installer is started through in the new process.
constexpr int kExecFd = 3;
constexpr size_t kMaxSignatureBytes = 16384;

bool readWhole(const std::string& path, std::string& out, size_t limit)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    out.clear();
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && out.size() <= limit)
        out.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return n == 0 && out.size() <= limit;
}

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

} // namespace

InstallerError verifyDetachedSignature(int fd, const std::string& signature, const std::string& certificatePem,
                                       std::string& detail)
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(certificatePem.data(), static_cast<int>(certificatePem.size())));
    std::unique_ptr<X509, X509Free> certificate(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    std::unique_ptr<EVP_PKEY, KeyFree> key(certificate ? X509_get_pubkey(certificate.get()) : nullptr);
    if (!key) {
        detail = "the pinned file holds no certificate with a public key";
        return InstallerError::BadCertificate;
    }
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) {
        detail = "the signature check cannot be set up";
        return InstallerError::BadSignature;
    }
    std::vector<unsigned char> buffer(65536);
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (n < 0) {
            detail = std::string("the installer cannot be read: ") + std::strerror(errno);
            return InstallerError::Unreadable;
        }
        if (n == 0)
            break;
        EVP_DigestVerifyUpdate(context.get(), buffer.data(), static_cast<size_t>(n));
        offset += n;
    }
    const int verdict = EVP_DigestVerifyFinal(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                              signature.size());
    if (verdict != 1) {
        detail = "the installer's signature does not verify against the pinned certificate";
        return InstallerError::BadSignature;
    }
    return InstallerError::None;
}

InstallerError startSignedInstaller(const std::string& path, const std::string& signaturePath,
                                    const std::string& certificatePath, std::string& detail, pid_t* pid)
{
    std::string certificate;
    if (certificatePath.empty() || !readWhole(certificatePath, certificate, 1u << 20)) {
        detail = certificatePath.empty() ? "no certificate is pinned for update installers"
                                         : "the pinned certificate " + certificatePath + " cannot be read";
        return InstallerError::NoCertificate;
    }
    std::string signature;
    if (!readWhole(signaturePath, signature, kMaxSignatureBytes) || signature.empty()) {
        detail = "the installer's signature " + signaturePath + " cannot be read";
        return InstallerError::Unreadable;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd == kExecFd) { // dup2 onto itself would keep close-on-exec set
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kExecFd + 1);
        ::close(fd);
        fd = moved;
    }
    if (fd < 0) {
        detail = path + ": " + std::strerror(errno);
        return InstallerError::Unreadable;
    }
    InstallerError result = verifyDetachedSignature(fd, signature, certificate, detail);
    if (result == InstallerError::None) {
        // The new process gets the checked descriptor as kExecFd and executes exactly it.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fd, kExecFd);
        const std::string self = "/proc/self/fd/" + std::to_string(kExecFd);
        std::string name = path.substr(path.find_last_of('/') + 1);
        char* argv[] = {name.data(), nullptr};
        pid_t child = -1;
        const int rc = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            detail = std::string("the installer cannot be started: ") + std::strerror(rc);
            result = InstallerError::StartFailed;
        } else if (pid) {
            *pid = child;
        }
    }
    ::close(fd);
    return result;
}
