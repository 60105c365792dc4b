// The toolkit in a 32-bit process: the program built with g++ -m32 hooks its own 32-bit code
// and a 32-bit library's imports, and says which of its checks failed. A kernel built or
// booted without 32-bit emulation cannot start it; the test is skipped there.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

TEST(HookToolkit, WorksOn32BitCodeInA32BitProcess)
{
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char program[] = HOOK_X86_PROGRAM;
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned == ENOEXEC) {
        ::close(out[0]);
        GTEST_SKIP() << "this kernel runs no 32-bit programs (ia32 emulation is off)";
    }
    ASSERT_EQ(spawned, 0) << std::strerror(spawned);
    std::string output;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the program died: " << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_NE(output.find(" passed, 0 failed"), std::string::npos) << output;
}

} // namespace
