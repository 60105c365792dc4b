#include "core/AssertGuiRelay.h"

#include "os/Semaphore.h"

#include <QString>
#include <memory>

AssertGuiRelay::AssertGuiRelay(AssertAnswerer& guiAnswerer, std::function<bool()> isGuiThread,
                               Poster post, Job quitOnGuiThread)
    : m_gui(guiAnswerer)
    , m_isGuiThread(std::move(isGuiThread))
    , m_post(std::move(post))
    , m_quit(std::move(quitOnGuiThread))
{
}

AssertAnswerer::Answer AssertGuiRelay::ask(const QString& text, const QString& informative)
{
    return relay([text, informative](AssertAnswerer& gui) { return gui.ask(text, informative); });
}

AssertAnswerer::Answer AssertGuiRelay::askInternalCheck(const QString& text)
{
    return relay([text](AssertAnswerer& gui) { return gui.askInternalCheck(text); });
}

AssertAnswerer::Answer AssertGuiRelay::relay(const std::function<Answer(AssertAnswerer&)>& question)
{
    if (m_isGuiThread())
        return question(m_gui);
    // Shared with the job, which may run after a refused post was reported.
    struct Hand {
        Semaphore answered { 0 };
        Answer answer = Answer::Ignore;
    };
    auto hand = std::make_shared<Hand>();
    AssertAnswerer& gui = m_gui;
    const bool posted = m_post([hand, &gui, question] {
        hand->answer = question(gui);
        hand->answered.release(1);
    });
    if (!posted)
        return Answer::Ignore;
    hand->answered.wait();
    return hand->answer;
}

void AssertGuiRelay::beforeAbort()
{
    if (!m_quit)
        return;
    if (m_isGuiThread()) {
        m_quit();
        return;
    }
    auto done = std::make_shared<Semaphore>(0);
    Job quit = m_quit;
    if (m_post([done, quit] {
            quit();
            done->release(1);
        }))
        done->wait();
}
