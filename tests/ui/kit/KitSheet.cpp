#include "KitSheet.h"

#include "core/settings/HotKeyEntry.h"
#include "core/text/ImageHelpers.h"
#include "tools/artgen/Artwork.h"
#include "ui/kit/Button.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/ComboBox.h"
#include "ui/kit/Edit.h"
#include "ui/kit/HotKeyValue.h"
#include "ui/kit/Label.h"
#include "ui/kit/ListView.h"
#include "ui/kit/ProgressBar.h"
#include "ui/kit/Slider.h"
#include "ui/kit/StyledComboBoxes.h"
#include "ui/kit/TextStyle.h"
#include "ui/kit/UvMeter.h"

#include <QtGui/QPainter>
#include <QtGui/QPaintEvent>

#include <functional>
#include <string>

namespace {

const std::string kRes = ":/res/transp/";
enum Shown { ShowNormal, ShowHover, ShowPressed, ShowDisabled };

std::string res(const std::string& name)
{
    return kRes + name;
}

// The pictures of a button shown in one state. A hover needs the pointer over the button, and
// no pointer hovers four buttons at once: the hover copy gets its hover picture as its normal one.
void setStateImages(Button* button, Shown state, const std::string& normal, const std::string& hover,
                    const std::string& pressed, const std::string& disabled)
{
    button->setImages(state == ShowHover ? hover : normal, hover, pressed, disabled);
}

// Puts a button into one state: pressed holds it down, disabled disables it.
void showState(Button* button, Shown state)
{
    if (state == ShowPressed)
        button->setDown(true);
    else if (state == ShowDisabled)
        button->setEnabled(false);
}

// Four copies of a button side by side, one per state.
void stateRow(int x, int y, int dx, int states, const std::function<Button*(Shown)>& make)
{
    for (int s = 0; s < states; ++s) {
        Button* button = make(static_cast<Shown>(s));
        button->move(x + s * dx, y);
        showState(button, static_cast<Shown>(s));
    }
}

} // namespace

KitSheet::KitSheet() : CustomDialog(nullptr)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_background = buildCustomWindowBackground(kWidth, kHeight, 34);
    setGeometry(0, 0, kWidth, kHeight);
    const QImage title = styleWindowTitle.renderText("SKIN SHEET");
    {
        QPainter painter(&m_background);
        painter.drawImage(kWidth / 2 - title.width() / 2, 36, title);
    }
    buttons();
    titleButtonsAndTabs();
    controlBar();
    checkBoxes();
    fields();
    slidersAndMeters();
    iconsAndLabels();
}

void KitSheet::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.drawImage(event->rect(), m_background, event->rect());
}

void KitSheet::heading(int x, int y, const QString& text)
{
    const QImage caption = styleSectionLabel.renderText(text);
    QPainter painter(&m_background);
    painter.drawImage(x, y, caption);
}

void KitSheet::buttons()
{
    heading(40, 80, "PUSH BUTTONS: NORMAL, HOVER, PRESSED, DISABLED");
    stateRow(40, 104, 120, 4, [this](Shown state) {
        auto* b = new Button(this);
        setStateImages(b, state, res("button/button.png"), res("button/button_h.png"), res("button/button_p.png"),
                       res("button/button_d.png"));
        b->setCaption(tr("OK"), &styleButtonCaptionLarge);
        return b;
    });
    struct Coloured {
        const char* folder;
        const char* icon;
        const char* text;
        int width;
    };
    const Coloured rows[] = {{"button/button_hl/", "Icon/star_norm.png", "Preferences", 107},
                             {"button/button_blue_20h/", "Icon/arrow.png", "CONFIGURE", 110},
                             {"button/button_green_20h/", "Icon/mark_norm.png", "SAVE", 100},
                             {"button/button_red_20h/", "Icon/cross_norm.png", "CANCEL", 100}};
    int y = 136;
    for (const Coloured& row : rows) {
        stateRow(40, y, 120, 4, [this, row](Shown state) {
            auto* b = new Button(this);
            const std::string folder = row.folder;
            setStateImages(b, state, res(folder + "normal.png"), res(folder + "hight.png"), res(folder + "pressed.png"),
                           res(folder + "disabled.png"));
            b->setGeometryScaled(0, 0, row.width, 26);
            b->setCaptionWithIcon(row.text, &styleIconButtonCaption, &styleIconButtonCaption,
                                  QString::fromStdString(res(row.icon)));
            return b;
        });
        y += 34;
    }
}

void KitSheet::titleButtonsAndTabs()
{
    heading(540, 80, "WINDOW BUTTONS AND TABS");
    const char* stems[] = {"close", "minimize", "button/Star/star_btn"};
    int x = 540;
    for (const char* stem : stems) {
        const std::string s = stem;
        for (int state = 0; state < 4; ++state) {
            auto* b = new Button(this);
            setStateImages(b, static_cast<Shown>(state), res(s + ".png"), res(s + "_h.png"), res(s + "_p.png"),
                           res(s + "_d.png"));
            b->move(x, 104 + state * 26);
            showState(b, static_cast<Shown>(state));
        }
        x += 30;
    }
    for (int state = 0; state < 4; ++state) {
        auto* tab = new EmbeddedButton(this);
        setStateImages(tab, static_cast<Shown>(state), res("button/TabCommon/common_tab.png"),
                       res("button/TabCommon/common_tab_h.png"), res("button/TabCommon/common_tab_p.png"),
                       res("button/TabCommon/common_tab_d.png"));
        tab->setCaptionStyles("VIDEO", styleTabCaption, 0xFFAAAAAA, 0xFFAAAAAA, 0xFFFFFFFF, 0xFF444444);
        tab->move(640 + state * 88, 104);
        if (state == ShowPressed)
            tab->setChecked(true);
        else
            showState(tab, static_cast<Shown>(state));
    }
    heading(640, 140, "GO LIVE AND BADGES");
    auto* live = new Button(this);
    live->setImages(res("main_wnd/live_screencast.png"), res("main_wnd/live_screencast_h.png"),
                    res("main_wnd/live_screencast_p.png"), res("main_wnd/live_screencast_d.png"));
    live->setGeometryScaled(640, 160, 120, 120);
    live->setCaption("GO LIVE", 0, 0, 70, 10, &styleGoLiveCaption);
    for (int hover = 0; hover < 2; ++hover) {
        auto* badge = new Label(this);
        QImage picture(QString::fromStdString(res(hover ? "button/sertified/sertified_h.png" : "button/sertified/sertified.png")));
        {
            QPainter painter(&picture);
            painter.drawImage(20, 1, (hover ? styleCertifiedHover : styleCertified).renderText("certified"));
        }
        badge->setGeometry(780, 170 + hover * 24, 0, 0);
        badge->setImage(picture);
    }
}

void KitSheet::controlBar()
{
    heading(40, 290, "CONTROL BAR");
    auto* strip = new Label(this);
    strip->setGeometry(40, 310, 0, 0);
    strip->setImage(QImage(QString::fromStdString(res("recording_ctls/skin_2btn.png"))).copy(0, 0, 520, 96));
    struct Big {
        const char* stem;
        const char* text;
    };
    const Big bigs[] = {{"btn_stop", "STOP"}, {"btn_camera", "CAMERA"}, {"btn_3dmix", "3D MIX"}};
    int x = 300;
    for (const Big& big : bigs) {
        for (int state = 0; state < 3; ++state) {
            auto* b = new EmbeddedButton(this);
            const std::string stem = res(std::string("recording_ctls/") + big.stem);
            setStateImages(b, static_cast<Shown>(state), stem + ".png", stem + "_hi.png", stem + "_p.png", stem + ".png");
            b->setCaption(big.text, 0, 0, 36, 10, &styleButtonCaption);
            b->move(x, 410);
            if (state == ShowPressed)
                b->setChecked(true);
            else
                showState(b, static_cast<Shown>(state));
            x += b->width() + 4;
        }
    }
    auto* mixer = new Button(this);
    mixer->setImages(res("button/AudioMixer/AudioMixer.png"), res("button/AudioMixer/AudioMixer_h.png"),
                     res("button/AudioMixer/AudioMixer_p.png"), res("button/AudioMixer/AudioMixer.png"));
    mixer->setCaption("MIXER", 0, 0, 36, 10, &styleButtonCaption);
    mixer->move(200, 410);
    mixer->setLabel("Ctrl+M");
    mixer->setTextColor(QColor(99, 99, 99));
    QFont font("Arial");
    font.setPixelSize(12);
    font.setBold(true);
    mixer->setFont(font);

    auto* clock = new Label(this);
    QFont digital(artwork::kDigitalClockFamily);
    digital.setPixelSize(20);
    digital.setBold(true);
    clock->setFont(digital);
    QPalette red = clock->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    clock->setPalette(red);
    clock->setText("01:23:45");
    clock->setGeometry(40 + 32, 310 + 16, 130, 24); // where the bar puts it on the skin
}

void KitSheet::checkBoxes()
{
    heading(800, 290, "CHECK BOXES AND RADIOS");
    const std::string c = res("button/check_box/");
    struct Box {
        bool checked;
        Shown state;
        const char* text;
    };
    const Box boxes[] = {{false, ShowNormal, "Unchecked"}, {false, ShowHover, "Hover"}, {false, ShowDisabled, "Disabled"},
                         {true, ShowNormal, "Checked"},    {true, ShowHover, "Hover"},  {true, ShowDisabled, "Disabled"}};
    int i = 0;
    for (const Box& box : boxes) {
        auto* b = new CheckBox(this);
        b->setGeometry(800 + (i / 3) * 130, 312 + (i % 3) * 24, 0, 0);
        if (box.state == ShowHover)
            b->setImages(c + "check_box_C_H.png", c + "check_box_C_H.png", c + "check_box_C_D.png",
                         c + "check_box_U_H.png", c + "check_box_U_H.png", c + "check_box_U_D.png");
        else
            b->setImages(c + "check_box_C.png", c + "check_box_C_H.png", c + "check_box_C_D.png",
                         c + "check_box_U.png", c + "check_box_U_H.png", c + "check_box_U_D.png");
        b->setCaption(box.text, styleCheckCaption);
        b->setChecked(box.checked);
        b->setEnabled(box.state != ShowDisabled);
        ++i;
    }
    const std::string r = res("button/radio_check/");
    for (int on = 0; on < 2; ++on) {
        auto* radio = new CheckBox(this);
        radio->setGeometry(1060, 312 + on * 24, 0, 0);
        radio->setImages(r + "radio_check_c.png", r + "radio_check_c.png", r + "radio_check_d.png",
                         r + "radio_check_u.png", r + "radio_check_u_h.png", r + "radio_check_d.png");
        radio->setCaption(on ? "Aero on" : "Aero off", styleCheckCaption);
        radio->setChecked(on);
    }
    const std::string big = res("AudioMixWnd/CheckBoxButtonBig/CheckBoxButtonBig_");
    for (int on = 0; on < 2; ++on) {
        auto* toggle = new CheckBox(this);
        toggle->setGeometry(800 + on * 110, 390, 0, 0);
        toggle->setImages(big + "ch_n.png", big + "ch_h.png", big + "ch_p.png", big + "un_n.png", big + "un_h.png",
                          big + "un_p.png");
        toggle->scaleImages(100, 26);
        toggle->setCaptionStyled("AUTO MIX", -1, -1, 18, 0, 11, "Arial", false, true, 0xFFFFFFFF, true);
        toggle->drawOverlay(QString::fromStdString(res("AudioMixWnd/automix_icon.png")), 0, 0);
        toggle->setChecked(on);
    }
    const std::string mute = res("AudioMixWnd/mutes_");
    for (int on = 0; on < 2; ++on) {
        auto* m = new CheckBox(this);
        m->setGeometry(1020 + on * 30, 390, 0, 0);
        m->setImages(mute + "ch_n.png", mute + "ch_h.png", mute + "ch_d.png", mute + "un_n.png", mute + "un_h.png",
                     mute + "un_d.png");
        m->setChecked(on);
    }
}

void KitSheet::fields()
{
    heading(40, 510, "FIELDS AND COMBOS");
    auto* edit = new Edit(this);
    edit->move(40, 532);
    edit->setBackgroundImages(buildEditFrame(90, 20), buildEditFrame(90, 20));
    edit->setNumeric(true);
    edit->setText("1280");
    auto* disabled = new Edit(this);
    disabled->move(140, 532);
    disabled->setBackgroundImages(buildEditFrame(90, 20), buildEditFrame(90, 20));
    disabled->setText("disabled");
    disabled->setEnabled(false);
    for (int i = 0; i < 2; ++i) {
        auto* hotKey = new EditHotKey(this);
        hotKey->move(240 + i * 130, 532);
        hotKey->setBackgroundImages(buildEditFrame(120, 20), buildEditFrame(120, 20));
        settings::HotKeyEntry row;
        row.key = i ? VkNone : VkF1 + 8;
        row.modifiers = i ? 0u : static_cast<std::uint32_t>(Qt::ControlModifier);
        hotKey->setHotKey(row);
    }

    QComboBox* small = createComboBox(this, false);
    small->addItems({"720p", "1080p"});
    small->setGeometry(40, 566, 125, 20);
    QComboBox* smallOff = createComboBox(this, false);
    smallOff->addItem("Disabled");
    smallOff->setGeometry(175, 566, 125, 20);
    smallOff->setEnabled(false);
    QComboBox* editable = createComboBox(this, true);
    editable->addItem("Custom");
    editable->setGeometry(310, 566, 125, 20);
    QComboBoxRightIcon* big = createBigComboBox(this, false);
    big->addItem(QIcon(QString::fromStdString(res("combo_box/pro.png"))), "my-channel");
    big->setGeometry(40, 596, 237, 26);

    const std::string v = res("combo_box/combo_box_video_");
    auto* closed = new ComboBox(this);
    closed->setGeometry(290, 596, 214, 26);
    closed->setFaceImages(QString::fromStdString(v + "n.png"), QString::fromStdString(v + "h.png"),
                          QString::fromStdString(v + "p.png"), QString::fromStdString(v + "d.png"));
    closed->button()->setTextOffset(QPoint(8, 17));
    QFont face("Arial");
    face.setPixelSize(12);
    face.setBold(true);
    closed->button()->setFont(face);
    closed->addItem("Test pattern camera", "0");
    closed->setCurrentIndex(0);
    closed->showList(false);

    auto* open = new ComboBox(this);
    open->setGeometry(40, 632, 214, 130);
    open->setFaceImages(QString::fromStdString(v + "n.png"), QString::fromStdString(v + "h.png"),
                        QString::fromStdString(v + "p.png"), QString::fromStdString(v + "d.png"));
    open->button()->setTextOffset(QPoint(8, 17));
    open->button()->setFont(face);
    const std::string s = res("scroll/v_small/");
    auto q = [&](const std::string& n) { return QString::fromStdString(s + n); };
    open->setListBackground(QString::fromStdString(res("combo_box/combo_box_bg2.png")));
    open->setScrollBarImages(q("scup.png"), q("scup_h.png"), q("scup_p.png"), q("scup_d.png"), q("scdwn.png"),
                             q("scdwn_h.png"), q("scdwn_p.png"), q("scdwn_d.png"), q("scrub.png"), q("scrub_h.png"),
                             q("scrub_p.png"), q("scrub.png"), q("scroll_small_groove.png"));
    for (const char* name : {"Test pattern camera", "USB camera", "Capture card", "Desktop", "Game"})
        open->addItem(name, name);
    open->fitToItems();
    open->showList(true);
    open->setCurrentIndex(1);
}

void KitSheet::slidersAndMeters()
{
    heading(540, 510, "SLIDERS, METERS AND PROGRESS");
    const char* handle = "slider/btn";
    for (int state = 0; state < 2; ++state) {
        auto* slider = new Slider(Qt::Horizontal, this);
        slider->setGeometry(540, 532 + state * 26, 0, 0);
        slider->setGrooveImage(QString::fromStdString(res("slider/bk.png")));
        const std::string h = res(handle);
        slider->setHandleImages(QString::fromStdString(h + ".png"), QString::fromStdString(h + "_p.png"),
                                QString::fromStdString(h + "_h.png"), QString::fromStdString(h + "_d.png"));
        slider->setValue(state ? 70 : 30);
        slider->setEnabled(state == 0);
    }
    auto* mixer = new Slider(Qt::Horizontal, this);
    mixer->setGeometry(540, 590, 0, 0);
    mixer->setGrooveImage(QString::fromStdString(res("AudioMixWnd/slider_h_bg_fill.png")));
    mixer->setHandleImages(QString::fromStdString(res("AudioMixWnd/slider_h_n.png")),
                           QString::fromStdString(res("AudioMixWnd/slider_h_p.png")),
                           QString::fromStdString(res("AudioMixWnd/slider_h_h.png")),
                           QString::fromStdString(res("AudioMixWnd/slider_h_d.png")));
    mixer->setRange(0, 1023);
    mixer->setValue(512);
    for (int i = 0; i < 2; ++i) {
        auto* vertical = new Slider(Qt::Vertical, this);
        vertical->setGeometry(700 + i * 30, 532, 0, 0);
        vertical->setGrooveImage(QString::fromStdString(res("vertical_slider_bg.png")));
        vertical->setHandleImages(QString::fromStdString(res("vertical_slider_btn_n.png")),
                                  QString::fromStdString(res("vertical_slider_btn_p.png")),
                                  QString::fromStdString(res("vertical_slider_btn_h.png")),
                                  QString::fromStdString(res("vertical_slider_btn_d.png")));
        vertical->setValue(i ? 80 : 40);
    }

    // Vertical meters at rising levels, the last one grey; horizontal meters below.
    const double levels[] = {-99, -30, -12, 0, 12};
    const std::string m = res("DeviceConfigWnd/");
    for (int i = 0; i < 5; ++i) {
        auto* meter = new UvMeter(this);
        meter->setOrientation(UvMeter::Vertical);
        meter->setGeometry(780 + i * 22, 540, 16, 59);
        meter->setLevelImage(QImage(QString::fromStdString(m + "uvmeter_v_col.png")));
        meter->setBackgroundImage(QImage(QString::fromStdString(m + "uvmeter_v_gray.png")));
        meter->setLevel(levels[i]);
    }
    const std::string a = res("AudioMixWnd/");
    for (int i = 0; i < 5; ++i) {
        auto* meter = new UvMeter(this);
        meter->setGeometry(900, 534 + i * 16, 145, 11);
        meter->setMinimum(-48);
        meter->setLevelImage(QImage(QString::fromStdString(a + "uvmeter_h_color.png")));
        meter->setGreyLevelImage(QImage(QString::fromStdString(a + "uvmeter_h_d_gray.png")));
        meter->setBackgroundImage(QImage(QString::fromStdString(a + (i == 4 ? "uvmeter_h_d_gray.png" : "uvmeter_h_gray.png"))));
        meter->setPeakImage(QImage(QString::fromStdString(a + "uvmeter_h_peek.png")));
        meter->setGreyPeakImage(QImage(QString::fromStdString(a + "uvmeter_h_peek_black.png")));
        meter->setLevel(levels[i] - 6);
        meter->setPeak(levels[i]);
        meter->setGrey(i == 4);
    }
    const int values[] = {0, 40, 100};
    for (int i = 0; i < 3; ++i) {
        auto* bar = new ProgressBar(this);
        bar->move(540, 632 + i * 18);
        bar->setImage(QString::fromStdString(res("waitingwnd/progress_bar.png")));
        bar->value = values[i];
    }
}

void KitSheet::iconsAndLabels()
{
    heading(860, 640, "ICONS");
    const char* icons[] = {"Icon/Warning.png",      "mds.png",
                           "strevix-icon-mac-menubar-on.png", "strevix-icon-mac-menubar-off.png",
                           "Icon/status_perfect.png", "Icon/status_i_green.png", "Icon/status_i_yellow.png",
                           "Icon/status_warning.png", "Icon/status_error.png",   "Icon/mark_green.png",
                           "Icon/cross_red.png",      "Icon/plus.png",           "Icon/input_norm.png",
                           "combo_box/pro.png"};
    int x = 860;
    for (const char* icon : icons) {
        auto* label = new Label(this);
        label->setGeometry(x, 662, 0, 0);
        label->setImage(QString::fromStdString(res(icon)));
        x += label->width() + 5;
    }
    auto* readout = new Button(this);
    readout->setImages(res("AudioMixWnd/db_n.png"), res("AudioMixWnd/db_h.png"), res("AudioMixWnd/db_h.png"),
                       res("AudioMixWnd/db_d.png"));
    readout->move(860, 720);
    QFont small("Arial");
    small.setPixelSize(9);
    readout->setFont(small);
    readout->setTextOffset(QPoint(5, 9));
    readout->setText("-6.0");
}
