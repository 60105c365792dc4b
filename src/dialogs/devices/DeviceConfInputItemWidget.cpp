#include "dialogs/devices/DeviceConfInputItemWidget.h"

#include "dialogs/devices/DeviceDialogStyle.h"
#include "ui/kit/Label.h"
#include "ui/kit/StyledComboBoxes.h"

#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

namespace {

constexpr const char kRowPicture[] = ":/res/transp/DeviceConfigWnd/inputItem_bg.png";
constexpr const char kSelectedRowPicture[] = ":/res/transp/DeviceConfigWnd/inputItem_bg_s.png";

struct InputIcons {
    QImage sdi, hdmi, svideo, analog;
};

const InputIcons& inputIcons()
{
    static const InputIcons icons{QImage(":/res/transp/DeviceConfigWnd/sdi_input.png"),
                                  QImage(":/res/transp/DeviceConfigWnd/hdmi_input.png"),
                                  QImage(":/res/transp/DeviceConfigWnd/svideo_input.png"),
                                  QImage(":/res/transp/DeviceConfigWnd/analog_audio_input.png")};
    return icons;
}

QComboBox* rowCombo(QWidget* row, int x, int y, int w)
{
    QComboBox* combo = createComboBox(row, false);
    combo->setGeometry(x, y, w, 20);
    combo->setMaxVisibleItems(16);
    combo->setFont(devices_style::arialFont(9, false));
    combo->hide();
    return combo;
}

} // namespace

QImage DeviceConfInputItemWidget::videoInputIcon(int kind)
{
    const InputIcons& icons = inputIcons();
    switch (kind) {
    case VideoHdmi:
    case VideoDvi:
        return icons.hdmi;
    case VideoSVideo:
    case VideoDv:
        return icons.svideo;
    default:
        return icons.sdi;
    }
}

QImage DeviceConfInputItemWidget::audioInputIcon(int kind)
{
    const InputIcons& icons = inputIcons();
    switch (kind) {
    case AudioEmbedded:
    case AudioSdi:
    case AudioAesEbu:
        return icons.sdi;
    case AudioHdmi:
        return icons.hdmi;
    default:
        return icons.analog;
    }
}

DeviceConfInputItemWidget::DeviceConfInputItemWidget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setBackground(kRowPicture);
    inputIcons();
    m_icon = new Label(this);
    m_icon->setAttribute(Qt::WA_TranslucentBackground);
    m_name = new Label(this);
    m_name->setGeometry(50, 20, 160, 40);
    m_name->setFont(devices_style::arialFont(11, true));
    m_name->setPalette(devices_style::whiteTextPalette(m_name->palette()));
    m_name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_name->setWordWrap(true);
    m_name->setAttribute(Qt::WA_TranslucentBackground);
    for (Label** label : {&m_leftLabel, &m_rightLabel}) {
        *label = new Label(this);
        (*label)->setFont(devices_style::arialFont(11, true));
        (*label)->setPalette(devices_style::whiteTextPalette((*label)->palette()));
        (*label)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        (*label)->setAttribute(Qt::WA_TranslucentBackground);
        (*label)->hide();
    }
    m_leftLabel->setText(tr("Left"));
    m_leftLabel->setGeometry(145, 10, 50, 26);
    m_rightLabel->setText(tr("Right"));
    m_rightLabel->setGeometry(145, 35, 50, 26);
    m_mediaTypes = rowCombo(this, 140, 5, 125);
    m_formats = rowCombo(this, 140, 30, 125);
    m_leftChannel = rowCombo(this, 200, 5, 64);
    m_rightChannel = rowCombo(this, 200, 30, 64);
    connect(m_mediaTypes, qOverload<int>(&QComboBox::activated), this, &DeviceConfInputItemWidget::comboMediaTypeChanged);
    connect(m_formats, qOverload<int>(&QComboBox::activated), this, &DeviceConfInputItemWidget::comboVideoFormatChanged);
    connect(m_leftChannel, qOverload<int>(&QComboBox::activated), this, &DeviceConfInputItemWidget::comboLeftChanged);
    connect(m_rightChannel, qOverload<int>(&QComboBox::activated), this, &DeviceConfInputItemWidget::comboRightChanged);
}

void DeviceConfInputItemWidget::placeIcon(const QImage& icon, const CaptureInputInfo& input)
{
    m_id = input.id;
    m_icon->setImage(icon);
    m_icon->setGeometry(10, (height() - icon.height()) / 2, icon.width(), icon.height());
    m_name->setText(QString::fromStdString(input.name));
}

void DeviceConfInputItemWidget::showChannelChoice(bool on)
{
    m_leftLabel->setVisible(on);
    m_rightLabel->setVisible(on);
    m_leftChannel->setVisible(on);
    m_rightChannel->setVisible(on);
}

void DeviceConfInputItemWidget::setVideoInput(const CaptureInputInfo& input)
{
    m_audio = false;
    placeIcon(videoInputIcon(input.kind), input);
    showChannelChoice(false);
    m_mediaTypes->show();
    m_formats->show();
}

void DeviceConfInputItemWidget::setAudioInput(const CaptureInputInfo& input)
{
    m_audio = true;
    placeIcon(audioInputIcon(input.kind), input);
    m_mediaTypes->hide();
    m_formats->hide();
    showChannelChoice(hasChannelChoice(input.kind));
}

void DeviceConfInputItemWidget::setSelected(bool selected)
{
    m_selected = selected;
    setBackground(selected ? kSelectedRowPicture : kRowPicture);
    update();
}

void DeviceConfInputItemWidget::setBackground(const QString& path)
{
    m_background = QPixmap(path);
    if (!m_background.isNull())
        resize(m_background.size());
}

QString DeviceConfInputItemWidget::inputName() const
{
    return m_name->text();
}

void DeviceConfInputItemWidget::setMediaTypes(const std::vector<MediaTypePtr>& types, const MediaTypePtr& current)
{
    m_groups.set(types, current);
    m_groups.fillCombos(m_formats, m_mediaTypes);
}

void DeviceConfInputItemWidget::setAudioChannels(int count, int left, int right)
{
    for (QComboBox* combo : {m_leftChannel, m_rightChannel}) {
        combo->clear();
        for (int i = 1; i <= count; ++i)
            combo->addItem(QString::number(i));
    }
    m_leftChannel->setCurrentIndex(left >= 1 && left <= count ? left - 1 : 0);
    m_rightChannel->setCurrentIndex(right >= 1 && right <= count ? right - 1 : 1);
}

bool DeviceConfInputItemWidget::audioChannels(int& left, int& right) const
{
    if (!m_leftChannel->isVisibleTo(this) || !m_rightChannel->isVisibleTo(this))
        return false;
    const QString l = m_leftChannel->currentText(), r = m_rightChannel->currentText();
    if (l.isEmpty() || r.isEmpty())
        return false;
    bool okLeft = false, okRight = false;
    const int a = l.toInt(&okLeft, 10), b = r.toInt(&okRight, 10);
    if (!okLeft || !okRight)
        return false;
    left = a;
    right = b;
    return true;
}

void DeviceConfInputItemWidget::comboVideoFormatChanged(int index)
{
    m_groups.chooseGroup(index);
    if (index < 0) {
        m_mediaTypes->clear();
        return;
    }
    m_groups.fillTypeCombo(m_mediaTypes);
    if (m_selected)
        emit checked(this);
}

void DeviceConfInputItemWidget::comboMediaTypeChanged(int index)
{
    if (m_groups.chooseType(index) && m_selected)
        emit checked(this);
}

void DeviceConfInputItemWidget::comboRightChanged(int index)
{
    if (index >= 0 && m_selected)
        emit checked(this);
}

void DeviceConfInputItemWidget::comboLeftChanged(int index)
{
    if (index >= 0 && m_selected)
        emit checked(this);
}

void DeviceConfInputItemWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.drawPixmap(event->rect(), m_background, event->rect());
}

void DeviceConfInputItemWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_selected || !isEnabled())
        return;
    setSelected(true);
    emit checked(this);
}
