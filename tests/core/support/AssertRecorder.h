#pragma once
// Answers every assertion question at once with Ignore and keeps its text, for the life of the
// object (the answerer before it comes back after).
#include "core/Assert.h"

#include <QString>

#include <string>
#include <vector>

struct AssertRecorder : AssertAnswerer {
    AssertRecorder() : previous(setAssertAnswerer(this)) {}
    ~AssertRecorder() override { setAssertAnswerer(previous); }
    AssertRecorder(const AssertRecorder&) = delete;
    AssertRecorder& operator=(const AssertRecorder&) = delete;

    Answer ask(const QString& text, const QString&) override
    {
        asked.push_back(text.toStdString());
        return Answer::Ignore;
    }

    AssertAnswerer* previous;
    std::vector<std::string> asked;
};
