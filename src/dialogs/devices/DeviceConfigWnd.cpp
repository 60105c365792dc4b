#include "dialogs/devices/DeviceConfigWnd.h"

#include "capture/CaptureManager.h"
#include "core/Log.h"
#include "core/text/ImageHelpers.h"
#include "dialogs/common/DialogButtons.h"
#include "dialogs/devices/DeviceConfInputItemWidget.h"
#include "dialogs/devices/DeviceDialogStyle.h"
#include "dialogs/preview/PreviewWindow.h"
#include "ui/kit/Button.h"
#include "ui/kit/Label.h"
#include "ui/kit/MessageBoxWindows.h"
#include "ui/kit/ScrollBar.h"
#include "ui/kit/TextStyle.h"
#include "ui/kit/UvMeter.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollArea>

namespace {

constexpr const char kScrollArea[] = ":/res/transp/DeviceConfigWnd/scroll_area.png";
constexpr const char kLockedCard[] = "H.264 Pro Recorder";
constexpr QRect kPreviewFrame(255, 72, 84, 64);

Label* whiteLabel(QWidget* parent, const QRect& geometry, int pixelSize)
{
    auto* l = new Label(parent);
    l->setGeometry(geometry);
    l->setFont(devices_style::arialFont(pixelSize, true));
    l->setPalette(devices_style::whiteTextPalette(l->palette()));
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

UvMeter* meter(QWidget* parent, int x)
{
    auto* m = new UvMeter(parent);
    m->setOrientation(UvMeter::Vertical);
    m->setLevelImage(QImage(":/res/transp/DeviceConfigWnd/uvmeter_v_col.png"));
    m->setBackgroundImage(QImage(":/res/transp/DeviceConfigWnd/uvmeter_v_gray.png"));
    m->setGeometry(x, 73, 22, 65);
    m->show();
    return m;
}

} // namespace

DeviceConfScrollWidgetContents::DeviceConfScrollWidgetContents() : QWidget(nullptr)
{
    setObjectName("videoInContents");
    setAttribute(Qt::WA_TranslucentBackground);
    setBackground(kScrollArea, 0);
}

void DeviceConfScrollWidgetContents::setBackground(const QString& path, int minimumHeight)
{
    QImage image(path);
    if (image.isNull())
        return;
    if (image.height() < minimumHeight)
        image = stretchImageVertically(image, minimumHeight);
    m_background = QPixmap::fromImage(image);
    setGeometry(x(), y(), m_background.width(), m_background.height());
}

void DeviceConfScrollWidgetContents::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.drawPixmap(event->rect(), m_background, event->rect());
}

DeviceConfigWnd::DeviceConfigWnd(QWidget* parent) : CustomDialog(parent)
{
    buildBackground();
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    QRect desktop(0, 0, 720, 624);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        desktop = screen->virtualGeometry();
    setGeometry(desktop.x() + (desktop.width() - 720) / 2, desktop.y() + (desktop.height() - 624) / 2, 720, 624);
    m_videoArea = createInputArea(29, m_videoContents);
    m_audioArea = createInputArea(360, m_audioContents);
    createControls();
}

DeviceConfigWnd::~DeviceConfigWnd() = default; // widgets are children; the device pointers go with the window

void DeviceConfigWnd::buildBackground()
{
    QImage face = QImage(":/res/transp/DeviceConfigWnd/main_bg.png").convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (face.isNull()) {
        face = QImage(720, 624, QImage::Format_ARGB32_Premultiplied);
        face.fill(Qt::transparent);
    }
    QPainter painter(&face);
    painter.drawImage(50, 72, styleWindowTitle.renderText(tr("VIDEO INPUT PREVIEW")));
    painter.drawImage(382, 72, styleWindowTitle.renderText(tr("AUDIO INPUT PREVIEW")));
    const QImage video = styleHeading.renderText(tr("Select Video Input"));
    painter.drawImage(30 + (330 - video.width()) / 2, 160, video);
    const QImage audio = styleHeading.renderText(tr("Select Audio Input"));
    painter.drawImage(360 + (330 - audio.width()) / 2, 160, audio);
    painter.end();
    m_background = QPixmap::fromImage(face);
}

QScrollArea* DeviceConfigWnd::createInputArea(int x, DeviceConfScrollWidgetContents*& contents)
{
    auto* area = new QScrollArea(this);
    area->setObjectName("ScrollArea");
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(false);
    area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    area->setFrameStyle(0);
    area->setFrameShape(QFrame::NoFrame);
    area->setAttribute(Qt::WA_NoSystemBackground);
    area->setAttribute(Qt::WA_TranslucentBackground);
    area->viewport()->setAutoFillBackground(false);
    auto* bar = new ScrollBar(Qt::Vertical, area);
    bar->setSubLineImages(":/res/transp/AudioMixWnd/vscroll_up_n.png", ":/res/transp/AudioMixWnd/vscroll_up_h.png",
                          ":/res/transp/AudioMixWnd/vscroll_up_p.png", ":/res/transp/AudioMixWnd/vscroll_up_d.png");
    bar->setAddLineImages(":/res/transp/AudioMixWnd/vscroll_dwn_n.png", ":/res/transp/AudioMixWnd/vscroll_dwn_h.png",
                          ":/res/transp/AudioMixWnd/vscroll_dwn_p.png", ":/res/transp/AudioMixWnd/vscroll_dwn_d.png");
    bar->setHandleImages(":/res/transp/AudioMixWnd/vslider_n.png", ":/res/transp/AudioMixWnd/vslider_h.png",
                         ":/res/transp/AudioMixWnd/vslider_p.png", ":/res/transp/AudioMixWnd/vslider_n.png");
    bar->setGrooveImage(":/res/transp/DeviceConfigWnd/vscroll_bg.png");
    area->setVerticalScrollBar(bar);
    contents = new DeviceConfScrollWidgetContents();
    contents->move(0, 0);
    area->setWidget(contents);
    area->setGeometry(x, 183, 330, 366);
    bar->setGeometry(0, 0, 15, 366);
    area->show();
    return area;
}

void DeviceConfigWnd::createControls()
{
    m_title = whiteLabel(this, QRect(40, 32, 400, 14), 14);
    m_title->setText(tr("CAPTURE DEVICE CONFIGURATION"));
    m_videoName = whiteLabel(this, QRect(50, 94, 200, 14), 11);
    m_audioName = whiteLabel(this, QRect(380, 94, 200, 14), 11);
    m_close = devices_style::makeCloseButton(this, 670, 30);
    m_close->show();
    m_cancel = makeScaledButton(this, kRedButtonPictures, QRect(450, 560, 100, 26));
    devices_style::captionCancel(m_cancel, tr("CANCEL"));
    m_cancel->show();
    m_finish = makeScaledButton(this, kGreenButtonPictures, QRect(570, 560, 100, 26));
    devices_style::captionAccept(m_finish, tr("FINISH"));
    m_finish->show();
    for (auto [label, x] : {std::pair{&m_leftMeterBack, 622}, std::pair{&m_rightMeterBack, 652}}) {
        *label = new Label(this);
        (*label)->setPixmap(QPixmap(":/res/transp/DeviceConfigWnd/uv_bg.png"));
        (*label)->setGeometry(x, 70, 22, 65);
    }
    m_leftMeter = meter(this, 625);
    m_rightMeter = meter(this, 655);
    m_preview = new PreviewWindow(this);
    m_preview->setGeometry(kPreviewFrame);
    m_preview->setImage(QImage(":/res/transp/DeviceConfigWnd/preview_frame.png"));
    m_preview->show();
}

QString DeviceConfigWnd::title() const
{
    return m_title->text();
}

QString DeviceConfigWnd::videoName() const
{
    return m_videoName->text();
}

QString DeviceConfigWnd::audioName() const
{
    return m_audioName->text();
}

void DeviceConfigWnd::setCaptureDevice(const std::shared_ptr<CaptureManager>& manager)
{
    m_manager = manager;
    m_configurator = manager ? manager->GetConfigurator() : nullptr;
    CaptureDeviceInfo info;
    if (manager)
        manager->GetDeviceInfo(info);
    m_title->setText(tr("%1 Configuration").arg(QString::fromStdString(info.name)));
    UpdateVideoInputList();
    UpdateAudioInputList();
}

bool DeviceConfigWnd::lockedDevice() const
{
    return m_configurator && m_configurator->GetName() == kLockedCard;
}

void DeviceConfigWnd::clearRows(bool audio)
{
    auto& rows = audio ? m_audioRows : m_videoRows;
    for (DeviceConfInputItemWidget* row : rows)
        delete row;
    rows.clear();
    (audio ? m_audioOffset : m_videoOffset) = 0;
    (audio ? m_audioContents : m_videoContents)->setBackground(kScrollArea, 0);
}

DeviceConfInputItemWidget* DeviceConfigWnd::addRow(bool audio, const CaptureInputInfo& input, bool selected)
{
    DeviceConfScrollWidgetContents* contents = audio ? m_audioContents : m_videoContents;
    int& offset = audio ? m_audioOffset : m_videoOffset;
    auto* row = new DeviceConfInputItemWidget(contents);
    if (audio)
        row->setAudioInput(input);
    else
        row->setVideoInput(input);
    row->setSelected(selected);
    row->move(0, offset);
    row->show();
    offset += row->height() - 2;
    contents->setBackground(kScrollArea, offset);
    connect(row, &DeviceConfInputItemWidget::checked, this,
            audio ? &DeviceConfigWnd::audioInputChecked : &DeviceConfigWnd::videoInputChecked);
    (audio ? m_audioRows : m_videoRows).push_back(row);
    return row;
}

void DeviceConfigWnd::UpdateVideoInputList()
{
    clearRows(false);
    if (!m_configurator)
        return;
    const std::int64_t active = m_configurator->GetActiveVideoInput();
    if (active < 0)
        return;
    const bool locked = lockedDevice();
    for (const CaptureInputInfo& input : m_configurator->GetVideoInputs()) {
        std::vector<MediaTypePtr> types;
        m_configurator->GetVideoInputMediaTypes(input.id, types);
        MediaTypePtr current;
        if (input.id == active) {
            m_videoName->setText(QString::fromStdString(input.name));
            current = m_manager->GetCurrentMediaType();
        }
        DeviceConfInputItemWidget* row = addRow(false, input, input.id == active);
        row->setMediaTypes(types, current);
        row->setEnabled(!locked);
    }
}

void DeviceConfigWnd::UpdateAudioInputList()
{
    clearRows(true);
    if (!m_configurator)
        return;
    const std::int64_t active = m_configurator->GetActiveAudioInput();
    const bool locked = lockedDevice();
    bool found = false;
    for (const CaptureInputInfo& input : m_configurator->GetAudioInputs()) {
        if (input.id == active) {
            m_audioName->setText(QString::fromStdString(input.name));
            found = true;
        }
        DeviceConfInputItemWidget* row = addRow(true, input, input.id == active);
        int left = 0, right = 0;
        m_manager->GetAudioChannelPair(left, right);
        row->setAudioChannels(16, left, right);
        row->setEnabled(!locked);
    }
    if (!found || active < 0) {
        log("DeviceConfigWnd::UpdateAudioInputList: *** GetActiveAudioInput is NUL ***");
        m_audioName->setText("***");
    }
}

void DeviceConfigWnd::deselectOthers(const std::vector<DeviceConfInputItemWidget*>& rows, DeviceConfInputItemWidget* keep)
{
    for (DeviceConfInputItemWidget* other : rows)
        if (other != keep && other->isSelected())
            other->setSelected(false);
}

void DeviceConfigWnd::videoInputChecked(DeviceConfInputItemWidget* row)
{
    if (!m_manager || !m_configurator)
        return;
    m_manager->StopMonitoring();
    m_manager->SetCardAudioRenderMode(false);
    if (m_configurator->ActivateVideoInput(row->inputId())) {
        if (MediaTypePtr type = row->selectedMediaType()) {
            m_manager->SetMediaType(type);
            m_manager->SetCardAudioRenderMode(true);
            m_manager->EnableAudio();
            m_manager->StartMonitoring();
        }
        m_videoName->setText(row->inputName());
        deselectOthers(m_videoRows, row);
    } else {
        row->setSelected(false);
        m_videoName->clear();
    }
}

void DeviceConfigWnd::audioInputChecked(DeviceConfInputItemWidget* row)
{
    if (!m_manager || !m_configurator)
        return;
    m_manager->StopMonitoring();
    m_manager->SetCardAudioRenderMode(false);
    if (m_configurator->ActivateAudioInput(row->inputId())) {
        m_manager->SetCardAudioRenderMode(true);
        m_manager->EnableAudio();
        m_manager->StartMonitoring();
        int left = 0, right = 0;
        if (row->audioChannels(left, right))
            m_manager->SetAudioChannelPair(left, right);
        else
            m_manager->SetAudioChannelPair(0, 0);
        m_audioName->setText(row->inputName());
        deselectOthers(m_audioRows, row);
    } else {
        m_manager->DisableAudio();
        m_manager->SetCardAudioRenderMode(true);
        m_manager->StartMonitoring();
        row->setSelected(false);
        m_audioName->clear();
    }
}

QRect DeviceConfigWnd::previewRect(int w, int h)
{
    const QRect f = kPreviewFrame;
    if (w <= 0 || h <= 0 || w == h)
        return f;
    // The smaller of the two scales fits the whole picture inside the frame.
    if (double(w) / h > double(f.width()) / f.height()) {
        const int height = f.width() * h / w;
        return QRect(f.x(), f.y() + f.height() / 2 - height / 2, f.width(), height);
    }
    const int width = f.height() * w / h;
    return QRect(f.x() + f.width() / 2 - width / 2, f.y(), width, f.height());
}

void DeviceConfigWnd::fitPreview(int width, int height)
{
    m_preview->setGeometry(previewRect(width, height));
}

void DeviceConfigWnd::showFrame(const uchar* bits, int width, int height, int bitsPerPixel, bool bottomUp, bool opaque,
                                int scaling)
{
    m_preview->setFrame(bits, width, height, bitsPerPixel, bottomUp, opaque, scaling);
}

void DeviceConfigWnd::paintEvent(QPaintEvent* event)
{
    paintBoxBackground(this, event, m_background);
}
