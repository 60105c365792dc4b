#include "os/Win32Exceptions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

TEST(Win32Exceptions, HresultFromErrorSetsFacilityOnlyForSmallCodes)
{
    EXPECT_EQ(win32::hresultFromError(0), 0);
    EXPECT_EQ(static_cast<std::uint32_t>(win32::hresultFromError(5)), 0x80070005u);
    EXPECT_EQ(static_cast<std::uint32_t>(win32::hresultFromError(65535)), 0x8007FFFFu);
    EXPECT_EQ(static_cast<std::uint32_t>(win32::hresultFromError(65536)), 65536u);
}

TEST(Win32Exceptions, FailureTextJoinsMessageAndSystemText)
{
    win32::CHresultException error(win32::hresultFromError(ENOENT), L"win32::TimerSet: failed to set waitable timer");
    EXPECT_EQ(std::string(error.what()), "win32::TimerSet: failed to set waitable timer: No such file or directory");
}

TEST(Win32Exceptions, UnknownCodeGivesHexFallback)
{
    win32::CHresultException error(static_cast<HRESULT>(0x8123ABCDu), L"oops");
    EXPECT_EQ(std::string(error.what()), "oops: Unrecognized Error (Error Code: 0x8123ABCD)");
}

TEST(Win32Exceptions, SuccessCodeGivesMessageAlone)
{
    win32::CHresultException error(0, L"just the message");
    EXPECT_EQ(std::string(error.what()), "just the message");
    win32::CHresultException none(0, nullptr);
    EXPECT_EQ(none.what(), nullptr);
}

TEST(Win32Exceptions, ErrnoExceptionAddsCRuntimeText)
{
    base::CErrnoException error("_beginthreadex failed", EAGAIN);
    EXPECT_EQ(std::string(error.what()), "_beginthreadex failed (Resource temporarily unavailable)");
}
