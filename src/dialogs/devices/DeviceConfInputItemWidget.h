#pragma once
// One input of a capture card in the device configuration window: a kind icon and the input's
// name, and for a video input its format and media-type combos, for an embedded, SDI or HDMI
// audio input the two source channels taken as left and right. Selecting the row, or changing
// a combo of the selected row, emits checked(); the row never touches the device itself.
#include "capture/CaptureDevBase.h"
#include "dialogs/devices/MediaTypeGroups.h"

#include <QPixmap>
#include <QWidget>

class QComboBox;
class Label;

class DeviceConfInputItemWidget : public QWidget {
    Q_OBJECT
public:
    explicit DeviceConfInputItemWidget(QWidget* parent);

    void setVideoInput(const CaptureInputInfo& input);
    void setAudioInput(const CaptureInputInfo& input);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    bool isAudio() const { return m_audio; }
    void setBackground(const QString& path);
    QString inputName() const;
    std::int64_t inputId() const { return m_id; }

    void setMediaTypes(const std::vector<MediaTypePtr>& types, const MediaTypePtr& current);
    MediaTypePtr selectedMediaType() const { return m_groups.selected(); }
    const MediaTypeGroups& groups() const { return m_groups; }
    // Channels 1 .. count in both combos; an out-of-range left preselects 1, right 2.
    void setAudioChannels(int count, int left, int right);
    // The chosen channels (1-based); false while the channel combos are hidden.
    bool audioChannels(int& left, int& right) const;

    QComboBox* mediaTypeCombo() const { return m_mediaTypes; }
    QComboBox* videoFormatCombo() const { return m_formats; }
    QComboBox* leftCombo() const { return m_leftChannel; }
    QComboBox* rightCombo() const { return m_rightChannel; }

    // Icons of the input kinds.
    static QImage videoInputIcon(int kind);
    static QImage audioInputIcon(int kind);
    // Whether an audio input of this kind carries channel choices (embedded, SDI, HDMI).
    static bool hasChannelChoice(int kind) { return kind >= AudioEmbedded && kind <= AudioHdmi; }

signals:
    void checked(DeviceConfInputItemWidget* row);

public slots:
    void comboVideoFormatChanged(int index);
    void comboMediaTypeChanged(int index);
    void comboRightChanged(int index);
    void comboLeftChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void placeIcon(const QImage& icon, const CaptureInputInfo& input);
    void showChannelChoice(bool on);

    QPixmap m_background;
    bool m_selected = false;
    bool m_audio = false;
    std::int64_t m_id = -1;
    MediaTypeGroups m_groups;
    Label* m_icon = nullptr;
    Label* m_name = nullptr;
    Label* m_leftLabel = nullptr;
    Label* m_rightLabel = nullptr;
    QComboBox* m_mediaTypes = nullptr;
    QComboBox* m_formats = nullptr;
    QComboBox* m_leftChannel = nullptr;
    QComboBox* m_rightChannel = nullptr;
};
