#pragma once
// The small window of live pipeline figures: a caption and a value label per figure. It holds
// the labels only; the main panel's controller writes them while the window is visible.
#include <QWidget>

#include <map>

class Label;
struct PanelStatistics;

class DebugStatsWindow : public QWidget {
    Q_OBJECT
public:
    DebugStatsWindow(int width, int height);

    // Writes every label from the record.
    void showValues(const PanelStatistics& stats);
    // The text of the value label (or the in-place caption) of a caption such as "Fps:".
    QString valueText(const QString& caption) const;

private:
    Label* addLabel(int x, int y, int w, int h, const QString& text);
    void setValue(const char* caption, const QString& text);

    std::map<QString, Label*> m_values;
};
