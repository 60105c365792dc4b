#pragma once
// Starting a downloaded installer only when its detached signature (RSA or EC over SHA-256, as
// "openssl dgst -sha256 -sign" makes it) verifies against the certificate the installation
// pins. The file is opened once: the descriptor whose bytes were checked is the one started
// (through /proc/self/fd), with an argument vector and no shell.
//
// Failures are InstallerError values with a detail text for the log; nothing raises.
#include <string>
#include <sys/types.h>

enum class InstallerError {
    None,
    NoCertificate,   // no certificate is pinned, or its file cannot be read
    BadCertificate,  // the pinned file holds no certificate with a public key
    Unreadable,      // the installer or its signature cannot be read
    BadSignature,    // the signature does not verify: the file is not started
    StartFailed,     // the checked file could not be started
};

// Verifies the file open at fd (read from its start) against signature and the certificate.
InstallerError verifyDetachedSignature(int fd, const std::string& signature, const std::string& certificatePem,
                                       std::string& detail);

// Opens path, verifies it against the signature file and the certificate file, and starts the
// verified descriptor with argv[0] = the file's name. pid, when given, receives the process.
InstallerError startSignedInstaller(const std::string& path, const std::string& signaturePath,
                                    const std::string& certificatePath, std::string& detail, pid_t* pid = nullptr);
