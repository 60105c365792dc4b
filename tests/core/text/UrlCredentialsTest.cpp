#include "core/text/UrlCredentials.h"

#include <gtest/gtest.h>

namespace {

struct MaskCase {
    const char* url;
    const char* logged;
};

class UrlCredentialsMask : public testing::TestWithParam<MaskCase> {};

TEST_P(UrlCredentialsMask, HidesEveryCredentialAndKeepsTheRest)
{
    EXPECT_EQ(maskUrlCredentials(GetParam().url), GetParam().logged);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UrlCredentialsMask,
    testing::Values(
        // The service's publishing path: values up to the next slash.
        MaskCase{"rtmp://h/app/c/username=u/password=se%2Fcret/isAutoLive=true",
                 "rtmp://h/app/c/username=u/password=*********/isAutoLive=true"},
        MaskCase{"rtmp://h/app/password=abc", "rtmp://h/app/password=***"},
        // A query: values up to the next '&', a '/' inside one included.
        MaskCase{"rtmp://h:1935/live?token=a/b=c&room=7", "rtmp://h:1935/live?token=*****&room=7"},
        MaskCase{"rtmp://h/live?room=7&Stream_Key=xyz#frag", "rtmp://h/live?room=7&Stream_Key=***#frag"},
        MaskCase{"https://h/p?access_token=t1&apiKey=k2&X-Amz-Signature=s3&sig=s4&auth=a5&secret=s6&pass=p7&pwd=p8",
                 "https://h/p?access_token=**&apiKey=**&X-Amz-Signature=**&sig=**&auth=**&secret=**&pass=**&pwd=**"},
        // A path key after the query's start is no path key, and a query's value ends at '&'.
        MaskCase{"rtmp://h/app/token=abc?x=1", "rtmp://h/app/token=***?x=1"},
        // The user part's password.
        MaskCase{"rtmp://user:hunter2@h:1935/live", "rtmp://user:*******@h:1935/live"},
        MaskCase{"rtmp://user@h/live", "rtmp://user@h/live"},
        // A stream name alone.
        MaskCase{"demo?token=abc", "demo?token=***"},
        // Nothing secret: unchanged.
        MaskCase{"rtmp://h/live/demo?room=7&title=a=b", "rtmp://h/live/demo?room=7&title=a=b"},
        MaskCase{"rtmp://h/app/c/username=u/macId=00-11/bitRate=1200", "rtmp://h/app/c/username=u/macId=00-11/bitRate=1200"},
        MaskCase{"", ""}, MaskCase{"token=", "token="}));

TEST(UrlCredentials, KeysThatNameASecret)
{
    for (const char* key : {"password", "PASSWORD", "passwd", "token", "access_token", "stream-key", "streamKey",
                            "client_secret", "Authorization", "signature", "credentials"})
        EXPECT_TRUE(isCredentialKey(key)) << key;
    for (const char* key : {"username", "userName", "channel", "title", "isAutoLive", "autoRecord", "macId", "bitRate",
                            "room", ""})
        EXPECT_FALSE(isCredentialKey(key)) << key;
}

} // namespace
