#pragma once
// What the shell's tests share: an answerer that answers the boxes as the test says, a fade
// timer the test fires by hand, and a desktop of two screens.
#include "core/MessageBoxCodes.h"
#include "ui/kit/Button.h"
#include "ui/kit/DesktopHandler.h"
#include "ui/kit/MessageBoxFade.h"
#include "ui/kit/MessageBoxWindows.h"
#include "ui/shell/MessageBoxPresenter.h"

#include <QCoreApplication>
#include <QTimer>

#include <functional>
#include <vector>

// What a box showed when it was asked.
struct SeenBox {
    QString title;
    QString text;
    MessageBoxKind kind = {};
    QSize size;
    std::vector<MessageBoxAnswer> answers; // the answers of the buttons shown, left to right
    std::vector<QRect> places;
    bool checked = false;
};

inline std::vector<MessageBoxAnswer> shownAnswers(const MessageWindow& box)
{
    std::vector<MessageBoxAnswer> codes;
    for (Button* button : box.shownButtons()) {
        for (MessageBoxAnswer code : kButtonAnswers) {
            if (box.buttonOf(code) == button)
                codes.push_back(code);
        }
    }
    return codes;
}

class ScriptedPresenter : public MessageBoxPresenter {
public:
    ScriptedPresenter() { m_previous = install(this); }
    ~ScriptedPresenter() override { install(m_previous); }

    // The answer for a box; by default the box is answered by clicking the button of `click`.
    std::function<MessageBoxAnswer(MessageWindow&)> answer;
    MessageBoxAnswer click = MessageBoxAnswer::Ok;
    std::vector<SeenBox> seen;

    MessageBoxAnswer present(MessageWindow& box) override
    {
        SeenBox s;
        s.title = box.title();
        s.text = box.text();
        s.kind = box.kind();
        s.size = box.size();
        s.answers = shownAnswers(box);
        for (Button* button : box.shownButtons())
            s.places.push_back(button->geometry());
        if (auto* check = dynamic_cast<MessageCheckWindow*>(&box))
            s.checked = check->isChecked();
        seen.push_back(s);
        if (answer)
            return answer(box);
        // The way a person answers: the button is clicked while the box's modal loop runs.
        QTimer::singleShot(0, &box, [&box, code = click] {
            if (Button* button = box.buttonOf(code))
                button->click();
        });
        return runModal(box);
    }

private:
    MessageBoxPresenter* m_previous = nullptr;
};

// A fade timer that fires when the test says.
class ManualFadeTimer : public FadeTimerSource {
public:
    ManualFadeTimer() { m_previous = BoxFade::installTimerSource(this); }
    ~ManualFadeTimer() override { BoxFade::installTimerSource(m_previous); }
    void start(int intervalMs) override
    {
        intervals.push_back(intervalMs);
        running = true;
    }
    void stop() override { running = false; }
    // Fires n times while running; true when it ran every time.
    bool fire(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            if (!running || !onFire)
                return false;
            onFire();
        }
        return true;
    }

    std::vector<int> intervals;
    bool running = false;

private:
    FadeTimerSource* m_previous = nullptr;
};

// Two screens side by side; the right one is where the tests put the main window.
class TwoScreenDesktop : public DesktopHandlerQT {
public:
    void screens(std::vector<ScreenInfo>& list) const override
    {
        list = {{0, QRect(0, 0, 1280, 1024), QRect(0, 0, 1280, 1024)},
                {1, QRect(1280, 0, 1920, 1040), QRect(1280, 0, 1920, 1080)}};
    }
    void primaryScreen(ScreenInfo& screen) const override { screen = screenInfo(0); }

    static std::shared_ptr<DesktopHandlerQT> make() { return std::make_shared<TwoScreenDesktop>(); }
};

class UseTwoScreens {
public:
    UseTwoScreens() { m_previous = setDesktopHandlerFactory(&TwoScreenDesktop::make); }
    ~UseTwoScreens() { setDesktopHandlerFactory(m_previous); }

private:
    DesktopHandlerFactory m_previous;
};
