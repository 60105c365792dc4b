#pragma once

#include "core/Assert.h"

#include <functional>

// Asks assertion questions on the GUI thread, whichever thread raised them. On the GUI thread
// the GUI answerer (the message box) is asked directly; a worker thread posts the question to
// the GUI thread and waits for the answer. After an Abort answer the process is quit in order
// on the GUI thread before it ends. The application provides the three hooks.
class AssertGuiRelay : public AssertAnswerer {
public:
    using Job = std::function<void()>;
    // Runs job later on the GUI thread; false when there is no GUI thread to run it.
    using Poster = std::function<bool(Job job)>;

    AssertGuiRelay(AssertAnswerer& guiAnswerer, std::function<bool()> isGuiThread, Poster post,
                   Job quitOnGuiThread);

    // A worker whose question cannot be posted gets Ignore: the line is in the log already.
    Answer ask(const QString& text, const QString& informative) override;
    Answer askInternalCheck(const QString& text) override;
    void beforeAbort() override;

private:
    Answer relay(const std::function<Answer(AssertAnswerer&)>& question);

    AssertAnswerer& m_gui;
    std::function<bool()> m_isGuiThread;
    Poster m_post;
    Job m_quit;
};
