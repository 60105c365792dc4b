#include "core/settings/PublishAddresses.h"

#include "core/text/Base64Xml.h"

namespace {
const char kPublish[] = "cnRtcDovL3B1Ymxpc2guemVsbW9yYS50di9saXZl"; // rtmp://publish.zelmora.tv/live
const char kTestPublish[] = "cnRtcDovL3Rlc3QtcHVibGlzaC56ZWxtb3JhLnR2L2xpdmU="; // rtmp://test-publish.zelmora.tv/live
const char kLanPublish[] = "cnRtcDovLzE5Mi4xNjguMS4yMC9saXZl"; // rtmp://192.168.1.20/live
const char kTestLanPublish[] = "cnRtcDovLzE5Mi4xNjguMS4yMS9saXZl"; // rtmp://192.168.1.21/live
} // namespace

std::string getPublishServerUrl()
{
    return decodeBase64Xml(kPublish);
}

std::string getTestPublishServerUrl()
{
    return decodeBase64Xml(kTestPublish);
}

namespace settings {

std::string getProductionLanPublishServerUrl()
{
    return decodeBase64Xml(kLanPublish);
}

std::string getTestLanPublishServerUrl()
{
    return decodeBase64Xml(kTestLanPublish);
}

} // namespace settings
