#include "dialogs/main/DebugStatsWindow.h"

#include "dialogs/main/PanelStatistics.h"
#include "ui/kit/Label.h"

namespace {

struct Row {
    const char* caption;
    int x, y;
    int vx, vy; // value label; -1 for a caption written in place
};
constexpr Row kRows[] = {
    {"Fps:", 10, 10, 50, 10},       {"Bdw:", 10, 26, 50, 26},       {"CamD:", 10, 42, 50, 42},
    {"CamDl:", 10, 58, 50, 58},     {"CamQ", 10, 74, 50, 74},       {"SourceD:", 10, 88, -1, -1},
    {"VEncQ:", 110, 10, 155, 10},   {"AEncQ:", 110, 26, 155, 26},   {"SyncVQ:", 110, 42, 155, 42},
    {"SyncAQ:", 110, 58, 155, 58},  {"AudioQ:", 110, 74, 155, 74},  {"QSizeAll:", 110, 88, -1, -1},
    {"Time:", 190, 10, 230, 10},    {"FpsB:", 190, 26, 230, 26},    {"Frame:", 190, 42, 230, 42},
    {"Size:", 190, 58, 230, 58},    {"ProcQ:", 190, 74, 230, 74},   {"Mem-alloc:", 190, 88, -1, -1},
    {"3Dasc", 310, 10, 365, 10},    {"3DcamQ", 310, 26, 365, 26},   {"3DdeskQ", 310, 42, 365, 42},
    {"3DcamD", 310, 58, 365, 58},   {"3DdeskD", 310, 74, 365, 74},  {"Mem-usage:", 310, 88, -1, -1},
    {"Vbitr:", 400, 10, 430, 10},   {"Abitr:", 400, 26, 430, 26},   {"NtVd:", 400, 42, 430, 42},
    {"NtAd:", 400, 58, 430, 58},    {"NtTd:", 400, 74, 430, 74},
};

QString num(int v)
{
    return QString::number(v);
}

} // namespace

DebugStatsWindow::DebugStatsWindow(int width, int height) : QWidget(nullptr)
{
    setGeometry(32, 32, width, height);
    setWindowIconText("DebugStatsWindow");
    setWindowTitle("DebugStatsWindow");
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
    setFixedSize(width, height);
    QFont font("Arial");
    font.setBold(false);
    font.setPixelSize(12);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
    palette.setColor(QPalette::Active, QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, Qt::black);
    setPalette(palette);
    for (const Row& row : kRows) {
        const int w = QString(row.caption) == "Mem-usage:" ? 196 : 128;
        Label* caption = addLabel(row.x, row.y, w, 16, row.caption);
        m_values[row.caption] = row.vx < 0 ? caption : addLabel(row.vx, row.vy, 128, 16, "0");
    }
}

Label* DebugStatsWindow::addLabel(int x, int y, int w, int h, const QString& text)
{
    auto* label = new Label(this);
    label->setGeometry(x, y, w, h);
    label->setText(text);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFont(font());
    label->setPalette(palette());
    return label;
}

void DebugStatsWindow::setValue(const char* caption, const QString& text)
{
    auto it = m_values.find(caption);
    if (it != m_values.end())
        it->second->setText(text);
}

QString DebugStatsWindow::valueText(const QString& caption) const
{
    auto it = m_values.find(caption);
    return it == m_values.end() ? QString() : it->second->text();
}

void DebugStatsWindow::showValues(const PanelStatistics& s)
{
    setValue("Fps:", num(s.frameRate));
    setValue("Bdw:", num(s.bandwidth));
    setValue("CamD:", num(s.cameraDrops));
    setValue("CamDl:", num(s.cameraDropLimit));
    setValue("CamQ", num(s.cameraQueue));
    setValue("SourceD:", QString("SourceD: %1").arg(s.sourceDrops.load()));
    setValue("VEncQ:", num(s.videoEncoderQueue));
    setValue("AEncQ:", num(s.audioEncoderQueue));
    setValue("ProcQ:", num(s.processorQueue));
    setValue("SyncVQ:", num(s.internalVideoSum + s.syncVideoSum));
    setValue("SyncAQ:", num(s.internalAudioSum + s.syncAudioSum));
    setValue("AudioQ:", num(s.audioGrabberQueue));
    setValue("Time:", num(s.outputTime));
    setValue("FpsB:", QString::number(s.outputFrameRateMilli / 1000.0, 'f', 4));
    setValue("Frame:", num(s.outputFrames));
    setValue("Size:", QString::number(s.dataSize.load()) + dataSizeUnitText(s.dataSizeUnit, false));
    setValue("3Dasc", QString::number(s.offset3d / 1000.0, 'f', 2));
    setValue("3DcamQ", num(s.cameraQueue3d));
    setValue("3DdeskQ", num(s.desktopQueue3d));
    setValue("3DcamD", num(s.cameraDrops3d));
    setValue("3DdeskD", num(s.desktopDrops3d));
    setValue("Vbitr:", num(s.videoBitrate));
    setValue("Abitr:", num(s.audioBitrate));
    setValue("NtVd:", num(s.networkDropVideo));
    setValue("NtAd:", num(s.networkDropAudio));
    setValue("NtTd:", num(s.networkDropTimeMs));
    setValue("QSizeAll:", QString("QSizeAll: %1").arg(s.totalQueue.load()));
    setValue("Mem-alloc:", QString("Mem-alloc: %1M").arg(s.memoryAllocated / 1024.0, 0, 'f', 1));
    setValue("Mem-usage:", QString("Mem-usage: %1M/%2M")
                               .arg(s.memoryUsed / 1024.0, 0, 'f', 1)
                               .arg(s.memoryTotal / 1024.0, 0, 'f', 1));
}
