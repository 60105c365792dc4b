#pragma once
// Shared pieces of the Matrox tests: a fresh simulated machine per test, a board's engine
// objects, and a waiting helper for results that come from the waiter and work threads.
#include "capture/matrox/MatroxEngine.h"
#include "platform/matrox/MvSimulation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

// Resets the simulated machine before and after the test.
class MatroxSimTest : public ::testing::Test {
protected:
    void SetUp() override { mvsim::reset(); }
    void TearDown() override { mvsim::reset(); }

    // The engine of a board added with `plan`.
    matrox::Ref<IMvFlexEngine> engineFor(const mvsim::BoardSpec& plan)
    {
        auto factory = matrox::CreateEngineFactory();
        return matrox::CreateEngine(factory.get(), plan.profileKind, plan.profileValue, ntsc());
    }
    static SMvResolutionInfo ntsc() { return {28, 720, 486, 8, 1, 5, 2}; }
};

// Waits, bounded, for a condition that other threads make true; the bound only keeps a broken
// build from hanging.
template <class Pred>
bool eventually(std::mutex& m, std::condition_variable& cv, Pred pred, int seconds = 10)
{
    std::unique_lock<std::mutex> l(m);
    return cv.wait_for(l, std::chrono::seconds(seconds), pred);
}

inline std::string narrow(const char* text) { return text ? text : ""; }
