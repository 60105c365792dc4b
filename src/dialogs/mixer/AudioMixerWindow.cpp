#include "dialogs/mixer/AudioMixerWindow.h"

#include "core/Commands.h"
#include "core/Log.h"
#include "dialogs/mixer/AudioMixerScale.h"
#include "ui/kit/Button.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/Label.h"
#include "ui/kit/ScrollBar.h"
#include "ui/kit/Slider.h"
#include "ui/kit/StyledComboBoxes.h"
#include "ui/kit/TextStyle.h"
#include "ui/kit/UvMeter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>

namespace {

const QString kRes = QStringLiteral(":/res/transp/AudioMixWnd/");

// The list's left edge in the window, and a line's level meters in the line.
constexpr int kListLeft = 27;
constexpr int kLineMeterLeft = 457;
constexpr int kLineMeterWidth = 145;

UvMeter* makeMeter(QWidget* parent, int orientation)
{
    const bool v = orientation == UvMeter::Vertical;
    auto* m = new UvMeter(parent);
    m->setOrientation(orientation);
    m->setLevelImage(QImage(kRes + (v ? "uvmeter_v_col.png" : "uvmeter_h_color.png")));
    m->setGreyLevelImage(QImage(kRes + (v ? "uvmeter_v_dark.png" : "uvmeter_h_d_gray.png")));
    m->setBackgroundImage(QImage(kRes + (v ? "uvmeter_v_gray.png" : "uvmeter_h_gray.png")));
    m->setPeakImage(QImage(kRes + (v ? "uvmeter_v_peek.png" : "uvmeter_h_peek.png")));
    m->setGreyPeakImage(QImage(kRes + (v ? "uvmeter_v_peek_black.png" : "uvmeter_h_peek_black.png")));
    return m;
}

QLabel* whiteLabel(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    QPalette p = l->palette();
    p.setColor(QPalette::Active, QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Inactive, QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
    l->setPalette(p);
    return l;
}

std::string res(const char* name)
{
    return (kRes + QLatin1String(name)).toStdString();
}

// A button the size of its normal picture at (x, y).
Button* pictureButton(QWidget* parent, int x, int y, const char* normal, const char* hover, const char* pressed,
                      const char* disabled)
{
    auto* b = new Button(parent);
    b->setImages(res(normal), res(hover), res(pressed), res(disabled));
    b->move(x, y);
    return b;
}

// An overload lamp: lit while enabled.
Button* lamp(QWidget* parent, int x, int y)
{
    Button* b = pictureButton(parent, x, y, "ovr_n.png", "ovr_h.png", "ovr_h.png", "ovr_h.png");
    b->setFocusPolicy(Qt::NoFocus);
    b->setEnabled(false);
    return b;
}

// AUTO MIX and Headphone monitor: the big two-state box with its icon and a caption centred in
// the part right of the icon.
CheckBox* bigBox(QWidget* parent, const QRect& geometry, const QString& caption, int margin, const char* icon)
{
    auto* b = new CheckBox(parent);
    b->setImages(res("CheckBoxButtonBig/CheckBoxButtonBig_ch_n.png"), res("CheckBoxButtonBig/CheckBoxButtonBig_ch_h.png"),
                 res("CheckBoxButtonBig/CheckBoxButtonBig_ch_p.png"), res("CheckBoxButtonBig/CheckBoxButtonBig_un_n.png"),
                 res("CheckBoxButtonBig/CheckBoxButtonBig_un_h.png"), res("CheckBoxButtonBig/CheckBoxButtonBig_un_p.png"));
    b->scaleImages(geometry.width(), geometry.height());
    b->setCaptionStyled(caption, -1, -1, margin, 0, 11, "Arial", false, true, 0xFFFFFFFFu, true);
    b->drawOverlay(kRes + icon, 0, 0);
    b->setGeometry(geometry);
    return b;
}

} // namespace

// ---- a line ----

AudioMixerLine::AudioMixerLine(QWidget* parent, AudioMixerWindow* owner, int y, int number)
    : QWidget(parent), m_owner(owner), m_number(number)
{
    m_background = QPixmap(kRes + "mixer_line_bg.png");
    setGeometry(0, y, m_background.isNull() ? 660 : m_background.width(),
                m_background.isNull() ? 63 : m_background.height());

    m_numberLabel = new Label(this);
    QFont numberFont("Arial");
    numberFont.setPixelSize(14);
    numberFont.setBold(true);
    m_numberLabel->setFont(numberFont);
    m_numberLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_numberLabel->setGeometry(10, 19, 30, 24);
    m_delete = pictureButton(this, 25, 16, "delete_n.png", "delete_h.png", "delete_p.png", "delete_d.png");
    m_delete->setToolTip(tr("Delete audio source"));
    m_delete->setFocusPolicy(Qt::NoFocus);
    m_readOut = pictureButton(this, 405, 16, "db_n.png", "db_h.png", "db_h.png", "db_d.png");
    QFont readOutFont("Arial");
    readOutFont.setPixelSize(9);
    m_readOut->setFont(readOutFont);
    m_readOut->setTextOffset(QPoint(5, 9));
    m_readOut->setText(QStringLiteral("0.0"));
    m_readOut->setFocusPolicy(Qt::NoFocus);
    m_combo = createComboBox(this, false);
    m_combo->setGeometry(60, 19, 175, 20);
    m_combo->setToolTip(tr("Select audio sources"));
    m_mute = new CheckBox(this);
    m_mute->setImages(res("mutes_ch_n.png"), res("mutes_ch_h.png"), res("mutes_ch_d.png"), res("mutes_un_n.png"),
                      res("mutes_un_h.png"), res("mutes_un_d.png"));
    m_mute->setGeometry(243, 16, 26, 26);
    m_mute->setToolTip(tr("Mute"));
    m_slider = new Slider(Qt::Horizontal, this);
    m_slider->setGeometry(269, 15, 136, 28);
    m_slider->setGrooveImage(kRes + "slider_h_bg_fill.png");
    m_slider->setHandleImages(kRes + "slider_h_n.png", kRes + "slider_h_p.png", kRes + "slider_h_h.png",
                              kRes + "slider_h_d.png");
    m_slider->setRange(0, mixer::sliderTop);
    m_slider->setValue(mixer::sliderUnity);
    m_slider->setSnap(mixer::sliderUnity, mixer::snapDistance);
    m_highlight = new Label(this);
    m_highlight->setImage(QImage(kRes + "slider_h_hl.png"));
    m_highlight->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_left = makeMeter(this, UvMeter::Horizontal);
    m_right = makeMeter(this, UvMeter::Horizontal);
    for (UvMeter* meter : {m_left, m_right})
        meter->setMinimum(-48);
    m_overLeft = lamp(this, 605, 9);
    m_overRight = lamp(this, 605, 20);
    m_reason = new Label(this);
    QFont reasonFont("Arial");
    reasonFont.setPixelSize(9);
    m_reason->setFont(reasonFont);
    m_reason->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_reason->setGeometry(kLineMeterLeft, 43, 195, 12);
    {
        QPalette palette = m_reason->palette();
        palette.setColor(QPalette::WindowText, QColor(0xAA, 0xAA, 0xAA));
        m_reason->setPalette(palette);
    }

    connect(m_combo, qOverload<int>(&QComboBox::activated), this, [this](int) {
        if (m_guard)
            return;
        m_owner->turnOffAutoMix();
        m_owner->oncomboSourceItemSelected(m_number);
    });
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        showVolume(position);
        if (!m_updating)
            m_owner->onLineVolumeChanged(m_number, position);
    });
    connect(m_mute, &QCheckBox::toggled, this, [this](bool on) {
        if (m_updating || m_guard)
            return;
        m_owner->turnOffAutoMix();
        m_owner->onLineMuteChanged(m_number, on);
        showReason();
    });
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        m_owner->turnOffAutoMix();
        m_owner->deleteLine(m_number);
    });
    connect(m_combo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int) { showReason(); });
    relayout();
    showVolume(m_slider->value());
    showReason();
    show();
}

void AudioMixerLine::setNumber(int number)
{
    m_number = number;
    m_numberLabel->setText(shownNumber());
}

QString AudioMixerLine::shownNumber() const
{
    return QString::number(m_number + 1);
}

void AudioMixerLine::setModeMuted(bool muted)
{
    m_modeMuted = muted;
    showReason();
}

QString AudioMixerLine::reason() const
{
    if (!m_active)
        return m_combo->currentIndex() < 0 ? tr("No device chosen") : tr("Device missing or cannot be opened");
    if (m_modeMuted)
        return tr("Not used in camera mode with AUTO MIX");
    if (m_mute->isChecked())
        return tr("Muted by you");
    return {};
}

void AudioMixerLine::showReason()
{
    const QString text = reason();
    m_reason->setText(m_reason->fontMetrics().elidedText(text, Qt::ElideRight, m_reason->width()));
    for (QWidget* part : std::initializer_list<QWidget*>{m_reason, m_left, m_right})
        part->setToolTip(text);
}

void AudioMixerLine::setSourceId(int id)
{
    m_sourceId = id;
    m_numberLabel->setToolTip(QString::number(id));
}

void AudioMixerLine::relayout()
{
    m_numberLabel->setText(shownNumber());
    const bool one = m_channels == 1;
    m_left->setGeometry(kLineMeterLeft, one ? 24 : 18, kLineMeterWidth, 11);
    m_right->setGeometry(kLineMeterLeft, one ? 24 : 29, kLineMeterWidth, 11);
    m_overLeft->move(605, one ? 15 : 9);
    m_overRight->move(605, 20);
    m_right->setVisible(m_channels > 1);
    m_overRight->setVisible(m_channels == 2);
}

void AudioMixerLine::showVolume(int position)
{
    // The highlight covers the groove left of the handle.
    const int k = (m_slider->width() - 25) * (1024 - position) / 1024 + 27;
    m_highlight->setGeometry(269, 15, std::max(0, 138 - k), 28);
    m_highlight->setVisible(m_active);
    m_readOut->setText(mixer::masterLabel(m_owner->sliderToVolume(position)));
    m_readOut->update();
}

QCheckBox* AudioMixerLine::muteBox() const { return m_mute; }
QAbstractButton* AudioMixerLine::deleteButton() const { return m_delete; }
QString AudioMixerLine::readOut() const { return m_readOut->text(); }
const QWidget* AudioMixerLine::highlight() const { return m_highlight; }

void AudioMixerLine::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.drawPixmap(event->rect(), m_background, event->rect());
}

void AudioMixerLine::setActive(bool active)
{
    m_active = active;
    m_mute->setEnabled(active);
    m_readOut->setEnabled(active);
    m_highlight->setVisible(active);
    const QImage background(kRes + (active ? "uvmeter_h_gray.png" : "uvmeter_h_d_gray.png"));
    for (UvMeter* meter : {m_left, m_right}) {
        meter->setBackgroundImage(background);
        meter->update();
    }
    showReason();
}

void AudioMixerLine::setChannels(int channels)
{
    if (channels == m_channels)
        return;
    m_channels = channels;
    relayout();
}

void AudioMixerLine::setVolumeAndMute(int position, bool mute)
{
    m_updating = true;
    m_slider->setValue(position);
    m_mute->setChecked(mute);
    m_updating = false;
    showReason();
}

void AudioMixerLine::setLevels(int levelL, int levelR, int peakL, int peakR, bool overL, bool overR, bool muted)
{
    m_left->setLevel(levelL);
    m_left->setPeak(peakL);
    m_left->setGrey(muted);
    m_right->setLevel(levelR);
    m_right->setPeak(peakR);
    m_right->setGrey(muted);
    m_overLeft->setEnabled(overL);
    m_overRight->setEnabled(overR);
    m_left->update();
    m_right->update();
}

// ---- the window ----

AudioMixerWindow::AudioMixerWindow(QWidget* parent, Seams seams) : CustomDialog(parent), m_seams(std::move(seams))
{
    m_background = QPixmap(kRes + "audioMixBox.png");
    if (m_background.isNull())
        m_background = QPixmap(940, 440);
    {
        QPainter p(&m_background);
        QFont title("Arial");
        title.setPixelSize(11);
        title.setBold(true);
        p.setFont(title);
        p.setPen(Qt::white);
        p.drawText(32, 32 + 11, tr("AUDIO MIXER"));
        QFont small("Arial");
        // The ends of the lines' meters get their labels in the strip between the frame's line
        // (rows 59 and 60) and the list (from row 75), over the meters' first and last pixels.
        const int meterLeft = kListLeft + kLineMeterLeft, meterRight = meterLeft + kLineMeterWidth;
        const struct {
            QString text;
            QRect box;
            QColor colour;
            Qt::Alignment align;
            int pixels;
        } captions[] = {{tr("MASTER"), {840, 70, 76, 10}, Qt::white, Qt::AlignCenter, 7},
                        {tr("MUTE"), {840, 358, 76, 10}, Qt::white, Qt::AlignCenter, 7},
                        {tr("dB"), {880, 90, 14, 10}, Qt::white, Qt::AlignCenter, 7},
                        {tr("-dB"), {meterLeft, 63, 40, 10}, QColor(140, 140, 140), Qt::AlignLeft | Qt::AlignVCenter, 8},
                        {tr("+dB"), {meterRight - 40, 63, 40, 10}, QColor(140, 140, 140), Qt::AlignRight | Qt::AlignVCenter, 8}};
        for (const auto& c : captions) {
            small.setPixelSize(c.pixels);
            p.setFont(small);
            p.setPen(Qt::black);
            p.drawText(c.box.translated(0, 1), c.align, c.text);
            p.setPen(c.colour);
            p.drawText(c.box, c.align, c.text);
        }
    }
    setWindowTitle(tr("AUDIO MIXER"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    resize(m_background.size());

    m_area = new QScrollArea(this);
    m_area->setObjectName("AudioScrollArea");
    m_area->setGeometry(kListLeft, 75, 677, 304);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setFrameShape(QFrame::NoFrame);
    auto* bar = new ScrollBar(Qt::Vertical, m_area);
    bar->setSubLineImages(kRes + "vscroll_up_n.png", kRes + "vscroll_up_h.png", kRes + "vscroll_up_p.png",
                          kRes + "vscroll_up_d.png");
    bar->setAddLineImages(kRes + "vscroll_dwn_n.png", kRes + "vscroll_dwn_h.png", kRes + "vscroll_dwn_p.png",
                          kRes + "vscroll_dwn_d.png");
    bar->setHandleImages(kRes + "vslider_n.png", kRes + "vslider_h.png", kRes + "vslider_p.png",
                         kRes + "vslider_n.png");
    bar->setGrooveImage(kRes + "vscroll_bg.png");
    m_area->setVerticalScrollBar(bar);
    m_area->setAutoFillBackground(false);
    m_area->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setObjectName("AudioScrollAreaWidgetContents");
    {
        QPalette palette = m_content->palette();
        palette.setBrush(QPalette::Window, QBrush(QPixmap(kRes + "scroll_area.png")));
        m_content->setPalette(palette);
        m_content->setAutoFillBackground(true);
    }
    m_content->setGeometry(0, 0, 677, 304);
    m_area->setWidget(m_content);
    m_area->setWidgetResizable(false);

    m_close = new Button(this);
    m_close->setImages(":/res/transp/close.png", ":/res/transp/close_h.png", ":/res/transp/close_p.png",
                       ":/res/transp/close_d.png");
    m_close->move(898, 30);
    m_close->setFocusPolicy(Qt::NoFocus);
    m_addSource = new Button(this);
    m_addSource->setImages(":/res/transp/button/button_hl/normal.png", ":/res/transp/button/button_hl/hight.png",
                           ":/res/transp/button/button_hl/pressed.png", ":/res/transp/button/button_hl/disabled.png");
    m_addSource->setGeometryScaled(40, 390, 118, 26);
    m_addSource->setCaptionWithIcon(tr("ADD SOURCE"), &styleIconButtonCaptionLarge, &styleIconButtonCaptionGrey,
                                    ":/res/transp/Icon/plus.png", ":/res/transp/Icon/plus.png");
    m_autoMix = bigBox(this, QRect(180, 390, 100, 26), tr("AUTO MIX"), 18, "automix_icon.png");
    m_autoMix->setToolTip(tr("When Auto-mix is on, Camera mode would broadcast only the Certified Device audio input "
                             "(or the system's Default Audio Device input if no Certified Device is connected)"));
    m_headphone = bigBox(this, QRect(300, 390, 160, 26), tr("Headphone monitor"), 24, "HeadphoneMonitor_icon.png");
    m_masterMute = new CheckBox(this);
    m_masterMute->setImages(res("MasterMute/mute_ch_n.png"), res("MasterMute/mute_ch_h.png"),
                            res("MasterMute/mute_ch_d.png"), res("MasterMute/mute_un_n.png"),
                            res("MasterMute/mute_un_h.png"), res("MasterMute/mute_un_d.png"));
    m_masterMute->setGeometry(859, 325, 38, 24);
    m_masterSlider = new Slider(Qt::Vertical, this);
    m_masterSlider->setGeometry(857, 103, 42, 222);
    m_masterSlider->setGrooveImage(kRes + "master_vol_bg.png");
    m_masterSlider->setHandleImages(kRes + "master_btn_n.png", kRes + "master_btn_p.png", kRes + "master_btn_h.png",
                                    kRes + "master_btn_d.png");
    m_masterSlider->setRange(0, mixer::sliderTop);
    m_masterSlider->setValue(mixer::sliderUnity);
    m_masterSlider->setSnap(mixer::sliderUnity, mixer::snapDistance);
    m_masterHighlight = new Label(this);
    m_masterHighlight->setImage(QImage(kRes + "master_vol_hl.png"));
    m_masterHighlight->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_frameLeft = new Label(this);
    m_frameLeft->setImage(QImage(kRes + "uv_bg.png"));
    m_frameLeft->setGeometry(713, 69, 63, 296);
    m_frameRight = new Label(this);
    m_frameRight->setImage(QImage(kRes + "uv_bg_right.png"));
    m_frameRight->setGeometry(773, 69, 63, 296);
    m_masterLeft = makeMeter(this, UvMeter::Vertical);
    m_masterLeft->setGeometry(728, 99, 10, 252);
    m_masterRight = makeMeter(this, UvMeter::Vertical);
    m_masterRight->setGeometry(794, 99, 10, 252);
    m_masterLabel = whiteLabel(this, QStringLiteral("0.0"));
    QFont f("Arial");
    f.setPixelSize(8);
    m_masterLabel->setFont(f);
    m_masterLabel->setAlignment(Qt::AlignHCenter);
    m_masterLabel->setGeometry(860, 89, 20, 11);
    m_lampLeft = lamp(this, 715, 70);
    m_lampRight = lamp(this, 781, 70);
    m_monoCombo = createComboBox(this, false);
    m_monoCombo->setGeometry(710, 356, 100, 20);
    m_monoCombo->setToolTip(tr("Mono mode"));
    m_monoCombo->addItems({tr("Sum"), tr("Average"), tr("Left"), tr("Right")});

    connect(m_addSource, &QAbstractButton::clicked, this, [this] { onAddSourceClicked(); });
    connect(m_autoMix, &QCheckBox::toggled, this, [this](bool) { onAutoMixChanged(); });
    connect(m_headphone, &QCheckBox::toggled, this, [this](bool on) {
        AudioPreviewSetCmd cmd;
        cmd.monitor = on;
        exec(cmd);
        log("oncheckHeadphoneMonitorPressed");
    });
    placeMasterHighlight();
    setMonoOutput(false, 0);
}

QCheckBox* AudioMixerWindow::masterMute() const { return m_masterMute; }
QCheckBox* AudioMixerWindow::autoMix() const { return m_autoMix; }
QCheckBox* AudioMixerWindow::headphone() const { return m_headphone; }
QAbstractButton* AudioMixerWindow::closeButton() const { return m_close; }
QAbstractButton* AudioMixerWindow::masterLamp(int side) const { return side ? m_lampRight : m_lampLeft; }

AudioMixerWindow::~AudioMixerWindow()
{
    if (m_message)
        delete m_message.data();
}

QSize AudioMixerWindow::sizeHint() const { return m_background.size(); }

QRect AudioMixerWindow::dragArea() const { return QRect(25, 0, width() - 50, 60); }

void AudioMixerWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        return;
    CustomDialog::keyPressEvent(event);
}

void AudioMixerWindow::paintEvent(QPaintEvent* event)
{
    const QRect r = event->rect();
    if (r.width() == 10 && r.height() == 18)
        return;
    QPainter p(this);
    p.drawPixmap(r, m_background, r);
}

void AudioMixerWindow::exec(Command& command)
{
    if (m_seams.execute)
        m_seams.execute(command);
}

double AudioMixerWindow::sliderToVolume(int position) const { return mixer::sliderToVolume(position, m_seams.maxVolume); }

int AudioMixerWindow::volumeToSlider(double volume) const { return mixer::volumeToSlider(volume, m_seams.maxVolume); }

void AudioMixerWindow::setMonoOutput(bool monoOutput, int monoMode)
{
    m_monoOutput = monoOutput;
    m_monoMode = std::clamp(monoMode, 0, 3);
    m_monoCombo->setCurrentIndex(m_monoMode);
    m_masterRight->setVisible(!monoOutput);
    m_frameRight->setVisible(!monoOutput);
    m_lampRight->setVisible(!monoOutput);
    m_monoCombo->setVisible(monoOutput);
}

void AudioMixerWindow::placeMasterHighlight()
{
    const int h = m_masterSlider->height();
    const int k = (h - 24) * (1024 - m_masterSlider->value()) / 1024 + 24;
    m_masterHighlight->setGeometry(857, 103 + k, 42, std::max(0, 222 - k));
}

void AudioMixerWindow::repaintMasterMeters()
{
    m_masterLeft->update();
    m_masterRight->update();
}

AudioMixerLine* AudioMixerWindow::lineAt(int number) const
{
    return number >= 0 && number < lineCount() ? m_lines[number] : nullptr;
}

AudioMixerLine* AudioMixerWindow::findLine(int sourceId) const
{
    for (AudioMixerLine* line : m_lines)
        if (line->sourceId() == sourceId)
            return line;
    return nullptr;
}

std::string AudioMixerWindow::lineDeviceId(int number) const
{
    AudioMixerLine* line = lineAt(number);
    if (!line)
        return {};
    return line->combo()->currentData().toString().toStdString();
}

void AudioMixerWindow::readDevices(std::vector<MixDeviceRecord>* inUse)
{
    std::vector<AudioDeviceEntry> devices;
    GetAllAudioDevicesCmd cmd;
    cmd.devices = &devices;
    cmd.inUse = inUse;
    exec(cmd);
    m_devices = std::move(devices);
}

void AudioMixerWindow::placeLines()
{
    for (int i = 0; i < lineCount(); ++i) {
        m_lines[i]->setNumber(i);
        m_lines[i]->move(0, i * 65);
    }
    m_content->resize(677, std::max(304, lineCount() * 65));
}

int AudioMixerWindow::createLine(int y, int number)
{
    std::vector<int> lineIds;
    for (AudioMixerLine* line : m_lines)
        lineIds.push_back(line->sourceId());
    // A running device keeps its id even when no line shows it.
    std::vector<MixDeviceRecord> inUse;
    readDevices(&inUse);
    std::vector<int> deviceIds;
    for (const MixDeviceRecord& r : inUse)
        deviceIds.push_back(r.sourceId);
    const int id = mixer::nextSourceId(lineIds, deviceIds);
    if (id < 0) {
        log("AudioMixerWindow: no free source id for a new line");
        return -1;
    }
    auto* line = new AudioMixerLine(m_content, this, y, number);
    line->setSourceId(id);
    m_lines.push_back(line);
    fillLineSources(number);
    placeLines();
    return id;
}

void AudioMixerWindow::fillLineSources(int number)
{
    AudioMixerLine* line = lineAt(number);
    if (!line)
        return;
    line->setGuard(true);
    QComboBox* combo = line->combo();
    combo->clear();
    for (size_t i = 0; i < m_devices.size(); ++i)
        combo->addItem(QString::number(i + 1) + ". " + QString::fromStdString(m_devices[i].name),
                       QString::fromStdString(m_devices[i].id));
    combo->setCurrentIndex(-1);
    combo->setToolTip(tr("Select audio sources"));
    line->setGuard(false);
}

void AudioMixerWindow::selectLineDevice(int number, const std::string& deviceId, bool select)
{
    AudioMixerLine* line = lineAt(number);
    if (!line)
        return;
    line->setGuard(true);
    QComboBox* combo = line->combo();
    auto entry = std::find_if(m_devices.begin(), m_devices.end(),
                              [&](const AudioDeviceEntry& e) { return !deviceId.empty() && e.id == deviceId; });
    if (entry != m_devices.end()) {
        combo->setToolTip(QString::fromStdString(entry->name));
        if (select)
            combo->setCurrentIndex(combo->findData(QString::fromStdString(deviceId), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
    } else {
        combo->setToolTip(tr("Select audio sources"));
        if (select)
            combo->setCurrentIndex(-1);
    }
    line->setGuard(false);
}

void AudioMixerWindow::onAddSourceClicked()
{
    if (m_autoMix->isChecked()) {
        m_autoMix->setChecked(false); // runs onAutoMixChanged
        UpdateDeviceLines();
    }
    const int number = lineCount();
    if (createLine(number * 65, number) < 0) {
        showWarning(tr("No more audio sources can be added."));
        return;
    }
    lineAt(number)->setActive(false);
}

void AudioMixerWindow::oncomboSourceItemSelected(int number)
{
    log("AudioMixerWindow::oncomboSourceItemSelected Enter");
    AudioMixerLine* line = lineAt(number);
    if (!line)
        return;
    // What the line had before this choice: its device as the grabber knows it.
    std::vector<MixDeviceRecord> inUse;
    readDevices(&inUse);
    std::string previous;
    for (const MixDeviceRecord& r : inUse)
        if (r.sourceId == line->sourceId())
            previous = r.id;
    const std::string id = lineDeviceId(number);
    bool duplicate = false;
    for (int i = 0; i < lineCount(); ++i)
        if (i != number && !id.empty() && m_lines[i]->combo()->currentData().toString().toStdString() == id)
            duplicate = true;
    const int sourceId = line->sourceId();
    if (duplicate) {
        // Refused: the line keeps the device it had, the other line keeps its own.
        selectLineDevice(number, previous, true);
        showWarning(tr("This audio device already exists!"));
        log("AudioMixerWindow::oncomboSourceItemSelected Leave");
        return;
    }
    selectLineDevice(number, id, false);
    DeleteAudioDeviceCmd del;
    del.sourceId = sourceId;
    del.save = true;
    exec(del);
    CreateAudioDeviceCmd create;
    create.deviceId = id;
    create.sourceId = sourceId;
    create.start = true;
    create.volume = 1.0;
    exec(create);
    SetVolAudioDeviceCmd vol;
    vol.sourceId = sourceId;
    vol.volume = 1.0;
    vol.mute = false;
    vol.save = true;
    exec(vol);
    if (m_seams.post) {
        auto* set = new AudioMixerSetVolumeCmd;
        set->sourceId = sourceId;
        set->volume = 1.0;
        m_seams.post(set);
    }
    SetMonoAudioDeviceCmd mono;
    mono.sourceId = sourceId;
    mono.mono = 0;
    exec(mono);
    line->setMono(false);
    for (const AudioDeviceEntry& e : m_devices)
        if (e.id == id)
            line->setDeviceKind(e.type);
    setLineLevels(sourceId, 1, -99, -99, -99, -99, false, false, false);
    m_content->update();
    log("AudioMixerWindow::oncomboSourceItemSelected Leave");
}

void AudioMixerWindow::deleteLine(int number)
{
    AudioMixerLine* line = lineAt(number);
    if (!line)
        return;
    bool otherWithDevice = false;
    for (int i = 0; i < lineCount(); ++i)
        if (i != number && !lineDeviceId(i).empty())
            otherWithDevice = true;
    if (lineCount() < 2 || !otherWithDevice) {
        showWarning(tr("You cannot delete all audio sources.||If you want no audio, you can use the master||volume to mute it.")
                        .replace("||", "\n"));
        return;
    }
    DeleteAudioDeviceCmd del;
    del.sourceId = line->sourceId();
    del.save = true;
    exec(del);
    removeLineAt(number);
}

void AudioMixerWindow::RemoveDeviceLine(const std::string& deviceId)
{
    for (int number = 0; number < lineCount(); ++number)
        if (lineDeviceId(number) == deviceId) {
            removeLineAt(number);
            return;
        }
    placeLines();
}

void AudioMixerWindow::RemoveAllLines()
{
    while (lineCount() > 0)
        removeLineAt(lineCount() - 1);
}

void AudioMixerWindow::removeLineAt(int number)
{
    AudioMixerLine* line = lineAt(number);
    if (!line)
        return;
    m_lines.erase(m_lines.begin() + number);
    // The line's own slot may be on the stack: Qt deletes it once control is back in the loop.
    line->hide();
    line->deleteLater();
    placeLines();
}

void AudioMixerWindow::onLineMuteChanged(int number, bool muted)
{
    AudioMixerLine* line = lineAt(number);
    if (!line)
        return;
    SetVolAudioDeviceCmd cmd;
    cmd.sourceId = line->sourceId();
    cmd.volume = sliderToVolume(line->slider()->value());
    cmd.mute = muted;
    cmd.applyMute = true;
    exec(cmd);
}

void AudioMixerWindow::onLineVolumeChanged(int number, int position)
{
    AudioMixerLine* line = lineAt(number);
    if (!line)
        return;
    SetVolAudioDeviceCmd cmd;
    cmd.sourceId = line->sourceId();
    cmd.volume = sliderToVolume(position);
    cmd.mute = line->deviceKind() == AudioDeviceEntry::TypeLoopback && m_autoMix->isChecked()
                   ? false
                   : line->muteBox()->isChecked();
    cmd.applyMute = true;
    cmd.save = true;
    exec(cmd);
}

void AudioMixerWindow::turnOffAutoMix()
{
    if (m_autoMix->isChecked()) {
        m_autoMix->setChecked(false);
        UpdateDeviceLines();
    }
}

void AudioMixerWindow::onAutoMixChanged()
{
    if (m_autoMix->isChecked()) {
        std::vector<MixDeviceRecord> inUse;
        readDevices(&inUse);
        for (AudioMixerLine* line : m_lines) {
            const std::string id = lineDeviceId(line->number());
            for (const MixDeviceRecord& r : inUse) {
                if (r.id != id || id.empty())
                    continue;
                line->setVolumeAndMute(line->slider()->value(), false);
                SetVolAudioDeviceCmd cmd;
                cmd.sourceId = r.sourceId;
                cmd.volume = r.volume;
                cmd.applyMute = true;
                exec(cmd);
            }
        }
    }
    AudioMixSetCmd set;
    set.autoMix = m_autoMix->isChecked() ? 1 : 0;
    exec(set);
    UpdateDeviceLines();
}

void AudioMixerWindow::UpdateDeviceLines()
{
    std::vector<MixDeviceRecord> inUse;
    readDevices(&inUse);
    const bool cameraAutoMix =
        m_broadcastingMode == BroadcastingMode::Camera && m_autoMix->isChecked() && anInputIsInTheMix(inUse);
    for (AudioMixerLine* line : m_lines) {
        const std::string id = lineDeviceId(line->number());
        auto entry = std::find_if(m_devices.begin(), m_devices.end(), [&](const AudioDeviceEntry& e) { return e.id == id; });
        const bool loopback = entry != m_devices.end() && entry->type == AudioDeviceEntry::TypeLoopback;
        line->setModeMuted(loopback && cameraAutoMix);
        if (!loopback)
            continue;
        for (const MixDeviceRecord& r : inUse)
            if (r.id == id) {
                line->setGuard(true);
                line->setVolumeAndMute(line->slider()->value(), cameraAutoMix ? true : r.mute);
                line->setGuard(false);
            }
    }
}

void AudioMixerWindow::LoadDeviceLines(bool listOnly)
{
    std::vector<MixDeviceRecord> inUse;
    readDevices(&inUse);
    if (listOnly)
        return;
    for (const MixDeviceRecord& r : inUse) {
        auto entry = std::find_if(m_devices.begin(), m_devices.end(), [&](const AudioDeviceEntry& e) { return e.id == r.id; });
        if (entry == m_devices.end() || r.sourceId < 0 || r.sourceId >= mixer::maxSourceIds || findLine(r.sourceId))
            continue;
        const int number = lineCount();
        auto* line = new AudioMixerLine(m_content, this, number * 65, number);
        m_lines.push_back(line);
        fillLineSources(number);
        selectLineDevice(number, entry->id, true);
        line->setSourceId(r.sourceId);
        line->setVolumeAndMute(volumeToSlider(r.volume), r.mute);
        line->setMono(r.mono);
        line->setDeviceKind(entry->type);
        SetVolAudioDeviceCmd vol;
        vol.sourceId = r.sourceId;
        vol.volume = r.volume;
        vol.mute = r.mute;
        vol.applyMute = true;
        exec(vol);
        SetMonoAudioDeviceCmd mono;
        mono.sourceId = r.sourceId;
        mono.mono = r.mono ? 1 : 0;
        exec(mono);
        line->setActive(r.present);
    }
    placeLines();
}

void AudioMixerWindow::setLineLevels(int sourceId, int channels, int levelL, int levelR, int peakL, int peakR,
                                     bool overL, bool overR, bool muted)
{
    AudioMixerLine* line = findLine(sourceId);
    if (!line)
        return;
    line->setChannels(channels);
    line->setLevels(levelL, levelR, peakL, peakR, overL, overR, muted);
}

void AudioMixerWindow::setLineEnabled(int sourceId, bool disabled)
{
    if (AudioMixerLine* line = findLine(sourceId))
        line->setActive(!disabled);
}

void AudioMixerWindow::showWarning(const QString& text)
{
    if (m_seams.warn) {
        m_seams.warn(tr("Warning"), text);
        return;
    }
    if (m_message)
        m_message->deleteLater();
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Warning"), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_message = box;
    box->open(); // not blocking
}
