// The channel guide's client is made while the studio starts; libcurl, with the many libraries
// it links, is loaded by its first request instead.
#include "ui/services/ChannelGuideClient.h"

#include "platform/lazy/LazyLibrary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

using lazy_library::Library;

// In a process of its own, so that nothing run before has loaded libcurl.
TEST(ChannelGuideClientDeathTest, LibcurlComesWithTheFirstOpenNotWithTheClient)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ChannelGuideClient client(ChannelGuideConfig{});
            const bool early = lazy_library::isLoaded(Library::Curl);
            const bool opened = client.open(false) == GuideError::None;
            const bool late = lazy_library::isLoaded(Library::Curl);
            std::fprintf(stderr, "loaded with the client %d, opened %d, loaded after the open %d\n", early, opened,
                         late);
            std::exit(!early && opened && late ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
