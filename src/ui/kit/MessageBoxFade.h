#pragma once
// The fade-out of a box left alone: after a delay its window opacity falls by 0.05 every 50 ms,
// and at 0 the box's own ending runs (a message box closes, a suggestion popup presses its close
// button). The timer is a Qt timer unless tests install a source of their own.
#include <QPointer>
#include <QWidget>

#include <functional>

class FadeTimerSource {
public:
    virtual ~FadeTimerSource() = default;
    // Runs onFire every intervalMs until stop; a second start changes the interval.
    virtual void start(int intervalMs) = 0;
    virtual void stop() = 0;

    std::function<void()> onFire; // set by the fade before it starts the timer
};

class BoxFade {
public:
    static constexpr int kStepMs = 50;
    static constexpr double kStep = 0.05;

    BoxFade(QWidget* target, int delayMs, std::function<void()> finish);
    ~BoxFade();
    BoxFade(const BoxFade&) = delete;
    BoxFade& operator=(const BoxFade&) = delete;

    QWidget* target() const { return m_target; }
    bool isFading() const { return m_fading; }
    double opacity() const { return m_opacity; }

    // The source every later fade uses; null puts the Qt timer back. Returns the previous one.
    static FadeTimerSource* installTimerSource(FadeTimerSource* source);

private:
    void onTimer();

    QPointer<QWidget> m_target;
    std::function<void()> m_finish;
    FadeTimerSource* m_source; // owned when m_ownSource
    bool m_ownSource;
    double m_opacity = 1.0;
    bool m_fading = false;
};
