#pragma once
// The DeckLink tests' fixture: a fresh simulated driver on the manual clock, a fixed program
// time, the posted commands recorded, and devices opened on simulated boards.
#include "tests/capture/dshow/CaptureTestSupport.h"

#include "capture/decklink/DeckLinkDevices.h"
#include "core/AudioFrame.h"
#include "core/VideoFrame.h"
#include "platform/decklink/DeckLinkSimulator.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class DeckLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        decklink_sim::reset();
        decklink_sim::setManualClock(true);
        capture_env::setTimeSource([this] { return nowMs; });
        posted.handler = [this](Command& c) {
            std::lock_guard<std::mutex> lock(postedMutex);
            if (c.id() == DeviceStateEventCmd::kId) {
                auto& e = static_cast<DeviceStateEventCmd&>(c);
                stateEvents.emplace_back(e.device, e.state);
            } else if (c.id() == BroadcastErrorNotifyCmd::kId) {
                errors.push_back(static_cast<BroadcastErrorNotifyCmd&>(c).code);
            }
        };
    }
    void TearDown() override { decklink_sim::reset(); }

    // The devices of the boards present now, as the start-up enumeration makes them.
    static CardDevices enumerate()
    {
        CardDevices devices;
        IDeckLinkIterator* iterator = createDeckLinkIterator();
        AppendBlackMagicDevices(devices, iterator);
        if (iterator)
            iterator->Release();
        return devices;
    }
    static std::shared_ptr<BlackMagicDevice> open(const decklink_sim::BoardSpec& plan,
                                                  std::shared_ptr<decklink_sim::Board>& board)
    {
        board = decklink_sim::plugBoard(plan);
        for (auto& d : enumerate()) {
            auto device = std::dynamic_pointer_cast<BlackMagicDevice>(d);
            if (device && device->board() == board->deckLink())
                return device;
        }
        return nullptr;
    }
    std::vector<std::pair<std::string, DeviceState>> events()
    {
        std::lock_guard<std::mutex> lock(postedMutex);
        return stateEvents;
    }
    template <class T>
    std::vector<T*> packetsOf(RecordingTarget& target)
    {
        std::lock_guard<std::mutex> lock(target.mutex);
        std::vector<T*> out;
        for (Packet* p : target.packets)
            if (auto* t = dynamic_cast<T*>(p))
                out.push_back(t);
        return out;
    }

    CaptureEnvironmentGuard env;
    double nowMs = 1000.0;
    PostedCommands posted;
    std::mutex postedMutex;
    std::vector<std::pair<std::string, DeviceState>> stateEvents;
    std::vector<BroadcastError> errors;
};
