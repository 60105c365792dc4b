#pragma once
// Fixture of the card configurator tests: a clean device registry with fault injection
// cleared, the card device lists held for the test's duration (so each test starts with empty
// lists), and settings whose `directshow_blackmagic` a test can turn on.
#include "capture/cards/CardCommon.h"
#include "platform/dshow/FaultInjection.h"
#include "platform/dshow/cards/SimulatedCards.h"
#include "tests/capture/dshow/CaptureTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct CardSettings : CaptureSettings {
    bool blackmagic = false;
    bool directshowBlackmagic() override { return blackmagic; }
};

class CardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        capture_env::setSettings(&settings);
        DeviceRegistry::instance().unplugAll();
        dshow::clearFaults();
        addCardListUser();
    }
    void TearDown() override
    {
        releaseCardListUser();
        dshow::clearFaults();
    }
    template <class Board> static std::vector<std::string> calls(Board& board)
    {
        std::lock_guard<std::mutex> lock(board.mutex);
        return board.calls;
    }
    template <class Board> static void clearCalls(Board& board)
    {
        std::lock_guard<std::mutex> lock(board.mutex);
        board.calls.clear();
    }
    CaptureEnvironmentGuard env;
    CardSettings settings;
};

