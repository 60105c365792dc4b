#pragma once
// The real program set up for a show whose ingest it reaches through a relay of the test's own
// (tools/rtmp/FreezingProxy.h), which can freeze the link or cap its rate.
#include "tests/app/ShowProgramUnderTest.h"
#include "tools/rtmp/FreezingProxy.h"

namespace programtest {

class RelayedShowProgram : public ShowProgram {
protected:
    RelayedShowProgram(const char* name, int clientReceiveBuffer = rtmptest::FreezingProxy::kClientReceiveBuffer)
        : ShowProgram(name), proxy(nginx.port(), clientReceiveBuffer)
    {
    }

    void SetUp() override
    {
        ShowProgram::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(proxy.port(), 0);
        setGlobal({{"lan_publish_server", "rtmp://127.0.0.1:" + QString::number(proxy.port()) + "/live"}});
    }

    rtmptest::FreezingProxy proxy;
};

} // namespace programtest
