#include "core/AssertGuiRelay.h"
#include "core/Log.h"
#include "os/Event.h"
#include "os/Thread.h"

#include <QString>
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// A stand-in GUI thread: runs posted jobs in order until told to end.
class FakeGuiThread {
public:
    FakeGuiThread()
        : m_thread([this] { loop(); })
    {
    }
    ~FakeGuiThread()
    {
        post(nullptr);
        m_thread.join();
    }

    bool post(AssertGuiRelay::Job job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_cond.notify_one();
        return true;
    }
    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void loop()
    {
        for (;;) {
            AssertGuiRelay::Job job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cond.wait(lock, [this] { return !m_jobs.empty(); });
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            if (!job)
                return;
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<AssertGuiRelay::Job> m_jobs;
    std::thread m_thread;
};

class GuiBox : public AssertAnswerer {
public:
    explicit GuiBox(FakeGuiThread& gui, Answer answer) : m_gui(gui), m_answer(answer) {}
    Answer ask(const QString& text, const QString&) override
    {
        onGuiThread = m_gui.isCurrent();
        lastText = text.toStdString();
        ++asked;
        return m_answer;
    }
    std::atomic<bool> onGuiThread { false };
    std::string lastText;
    std::atomic<int> asked { 0 };

private:
    FakeGuiThread& m_gui;
    Answer m_answer;
};

} // namespace

TEST(AssertGuiRelay, WorkerQuestionIsAnsweredOnTheGuiThread)
{
    FakeGuiThread gui;
    GuiBox box(gui, AssertAnswerer::Answer::Ignore);
    std::atomic<int> quits { 0 };
    AssertGuiRelay relay(
        box, [&] { return gui.isCurrent(); }, [&](AssertGuiRelay::Job job) { return gui.post(std::move(job)); },
        [&] { ++quits; });

    AssertAnswerer::Answer answer = AssertAnswerer::Answer::Abort;
    std::thread worker([&] { answer = relay.ask("worker trouble", QString()); });
    worker.join();
    EXPECT_EQ(answer, AssertAnswerer::Answer::Ignore);
    EXPECT_TRUE(box.onGuiThread.load());
    EXPECT_EQ(box.lastText, "worker trouble");
    EXPECT_EQ(quits.load(), 0);
}

TEST(AssertGuiRelay, AbortFromAWorkerQuitsOnTheGuiThreadFirst)
{
    FakeGuiThread gui;
    GuiBox box(gui, AssertAnswerer::Answer::Abort);
    std::atomic<bool> quitOnGui { false };
    AssertGuiRelay relay(
        box, [&] { return gui.isCurrent(); }, [&](AssertGuiRelay::Job job) { return gui.post(std::move(job)); },
        [&] { quitOnGui = gui.isCurrent(); });
    std::thread worker([&] {
        if (relay.ask("fatal", QString()) == AssertAnswerer::Answer::Abort)
            relay.beforeAbort();
    });
    worker.join();
    EXPECT_TRUE(quitOnGui.load()) << "beforeAbort returns only after the quit ran on the GUI thread";
}

TEST(AssertGuiRelay, WithoutAGuiThreadTheWorkerGoesOn)
{
    FakeGuiThread gui;
    GuiBox box(gui, AssertAnswerer::Answer::Abort);
    AssertGuiRelay relay(
        box, [] { return false; }, [](AssertGuiRelay::Job) { return false; }, [] {});
    EXPECT_EQ(relay.ask("late", QString()), AssertAnswerer::Answer::Ignore);
    EXPECT_EQ(box.asked.load(), 0);
}

TEST(AssertGuiRelay, ThroughTheLogAWorkerWaitsForTheAnswer)
{
    FakeGuiThread gui;
    GuiBox box(gui, AssertAnswerer::Answer::Ignore);
    AssertGuiRelay relay(
        box, [&] { return gui.isCurrent(); }, [&](AssertGuiRelay::Job job) { return gui.post(std::move(job)); },
        [] {});
    AssertAnswerer* previous = setAssertAnswerer(&relay);
    Thread worker;
    worker.setFunction([](void*) {
        writeLog(LogAssert, "from a worker");
        return 1;
    });
    worker.start(nullptr);
    EXPECT_TRUE(worker.join(60000));
    EXPECT_EQ(worker.result(), 1);
    EXPECT_EQ(box.lastText, "from a worker");
    setAssertAnswerer(previous);
}

// The internal check's question (with its Try Again) reaches the GUI thread's own box for it.
TEST(AssertGuiRelay, InternalCheckFromAWorkerIsAskedAsSuchOnTheGuiThread)
{
    class CheckBox : public GuiBox {
    public:
        CheckBox(FakeGuiThread& gui, Answer answer) : GuiBox(gui, answer), m_thread(gui) {}
        Answer askInternalCheck(const QString& text) override
        {
            internalOnGuiThread = m_thread.isCurrent();
            internalText = text.toStdString();
            return Answer::TryAgain;
        }
        std::atomic<bool> internalOnGuiThread{false};
        std::string internalText;

    private:
        FakeGuiThread& m_thread;
    };
    FakeGuiThread gui;
    CheckBox box(gui, AssertAnswerer::Answer::Ignore);
    AssertGuiRelay relay(
        box, [&] { return gui.isCurrent(); }, [&](AssertGuiRelay::Job job) { return gui.post(std::move(job)); }, {});
    AssertAnswerer::Answer answer = AssertAnswerer::Answer::Abort;
    std::thread worker([&] { answer = relay.askInternalCheck("Assertion failed at Pins.cpp 3"); });
    worker.join();
    EXPECT_EQ(answer, AssertAnswerer::Answer::TryAgain);
    EXPECT_TRUE(box.internalOnGuiThread.load());
    EXPECT_EQ(box.internalText, "Assertion failed at Pins.cpp 3");
    EXPECT_EQ(box.asked.load(), 0) << "not asked as a log line's question";
}
