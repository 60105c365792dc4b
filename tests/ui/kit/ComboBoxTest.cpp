// The skinned combo box, the styled Qt combos and the null web view.
#include "KitTestSupport.h"
#include "ui/kit/Button.h"
#include "ui/kit/ComboBox.h"
#include "ui/kit/ListView.h"
#include "ui/kit/StyledComboBoxes.h"
#include "ui/kit/WebView.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QPixmap>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyleOptionComboBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

void videoCombo(ComboBox& combo)
{
    combo.setGeometry(0, 0, 120, 100);
    combo.setFaceImages(":/res/transp/combo_box/combo_box_video_n.png", ":/res/transp/combo_box/combo_box_video_h.png",
                        ":/res/transp/combo_box/combo_box_video_p.png", ":/res/transp/combo_box/combo_box_video_d.png");
    combo.setListBackground(":/res/transp/combo_box/combo_box_bg2.png");
    combo.addItem("Test pattern", "dev-0");
    QPixmap chip(50, 34);
    chip.fill(Qt::red);
    combo.addItem(QIcon(chip), "USB camera", "dev-1");
    combo.fitToItems();
    combo.showList(false);
}

TEST(ComboBoxTest, AnEmptyComboHasNoSelection)
{
    ComboBox combo(nullptr);
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.currentId(), "");
    QString text, id;
    EXPECT_FALSE(combo.item(0, text, id));
    combo.clear();
    combo.addItem("Desktop", "d");
    ASSERT_TRUE(combo.item(0, text, id));
    EXPECT_EQ(text, "Desktop");
    EXPECT_EQ(id, "d");
}

TEST(ComboBoxTest, SettingTheIdChangesTheFaceButRunsNoCallback)
{
    ComboBox combo(nullptr);
    videoCombo(combo);
    CountingHandler picked;
    combo.setSelectionHandler(&picked);
    combo.setCurrentId("dev-1");
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(combo.button()->text(), "USB camera");
    combo.setCurrentId("nobody");
    EXPECT_EQ(combo.currentIndex(), 1);
    combo.setCurrentIndex(7);
    EXPECT_EQ(combo.currentIndex(), 1) << "a row past the end is ignored";
    EXPECT_EQ(picked.calls, 0);
}

TEST(ComboBoxTest, PickingAnItemShowsItsIconClosesTheListAndRunsTheCallback)
{
    QWidget window;
    window.resize(400, 300);
    ComboBox combo(&window);
    videoCombo(combo);
    window.show();
    const QSize closed = combo.size();
    EXPECT_EQ(closed, combo.button()->size());
    combo.onFaceClicked();
    EXPECT_TRUE(combo.isOpen());
    EXPECT_GT(combo.height(), closed.height());
    CountingHandler picked;
    combo.setSelectionHandler(&picked);

    combo.listView()->setCurrentIndex(combo.listView()->model()->index(1, 0));
    combo.itemSelected();
    EXPECT_EQ(picked.calls, 1);
    EXPECT_FALSE(combo.isOpen());
    EXPECT_EQ(combo.size(), closed);
    EXPECT_EQ(combo.button()->overlayImage().size(), QSize(25, 17));
    EXPECT_EQ(combo.button()->overlayPosition(), QPoint(185, 5));

    combo.onFaceClicked();
    combo.listView()->setCurrentIndex(combo.listView()->model()->index(0, 0));
    combo.itemSelected();
    EXPECT_TRUE(combo.button()->overlayImage().isNull()) << "an item without icon clears the face's icon";
    EXPECT_EQ(combo.currentId(), "dev-0");
}

// The main panel widens its video-source face past the width of the list under it; open, the
// combo must still show the whole face (it was cut to the list's width) and lie above the
// panel's other windows.
TEST(ComboBoxTest, AFaceWiderThanTheListStaysWholeWhileOpen)
{
    ComboBox combo(nullptr);
    combo.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    videoCombo(combo);
    combo.setFaceWidth(329);
    combo.fitToItems();
    combo.show();
    ASSERT_GE(combo.button()->width(), 329);
    const int faceWidth = combo.button()->width();
    ASSERT_LT(combo.listView()->width(), faceWidth) << "the case needs a list narrower than the face";
    EXPECT_EQ(combo.size(), combo.button()->size());

    for (const bool byFace : {true, false}) {
        SCOPED_TRACE(byFace ? "opened by its face" : "opened by its owner");
        if (byFace)
            combo.onFaceClicked();
        else
            combo.showList(true);
        ASSERT_TRUE(combo.isOpen());
        EXPECT_GE(combo.width(), faceWidth);
        EXPECT_EQ(combo.button()->width(), faceWidth);
        EXPECT_GT(combo.height(), combo.button()->height());
        combo.showList(false);
        EXPECT_EQ(combo.size(), combo.button()->size());
    }
}

// Open, the list and its background lie under the whole face, and the footer button under the
// list carries its caption at the caption's own size whatever the combo's width (it was squeezed
// with the button's picture).
TEST(ComboBoxTest, TheOpenListAndItsFooterSpanTheFaceWithTheCaptionUnsqueezed)
{
    auto captionColumns = [](const QImage& picture) {
        int first = picture.width(), last = -1;
        for (int x = 0; x < picture.width(); ++x)
            for (int y = 0; y < picture.height(); ++y) {
                const QColor c = picture.pixelColor(x, y);
                if (c.alpha() > 200 && c.red() > 110 && std::abs(c.red() - c.blue()) < 20) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
        return last - first + 1;
    };
    int captionWidth[2] = {};
    const int faceWidths[2] = {214, 329};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(faceWidths[i]);
        ComboBox combo(nullptr);
        combo.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        combo.setGeometry(0, 0, 120, 100);
        combo.setFaceImages(":/res/transp/combo_box/combo_box_video_n.png", ":/res/transp/combo_box/combo_box_video_h.png",
                            ":/res/transp/combo_box/combo_box_video_p.png", ":/res/transp/combo_box/combo_box_video_d.png");
        combo.setExtraButton(":/res/transp/combo_box/combobox_buttondown.png",
                             ":/res/transp/combo_box/combobox_buttondown_h.png",
                             ":/res/transp/combo_box/combobox_buttondown_p.png",
                             ":/res/transp/combo_box/combobox_buttondown.png", 10, 4,
                             "Find out more about certified devices");
        combo.setListBackground(":/res/transp/combo_box/combo_box_bg2.png");
        combo.addItem("Test pattern", "dev-0");
        combo.setFaceWidth(faceWidths[i]);
        combo.fitToItems();
        combo.show();
        combo.showList(true);
        ASSERT_TRUE(combo.isOpen());
        EXPECT_EQ(combo.width(), faceWidths[i]);
        EXPECT_EQ(combo.listView()->geometry().left(), 5);
        EXPECT_EQ(combo.listView()->geometry().right(), combo.width() - 6) << "the list ends 5 pixels from the right";
        ASSERT_NE(combo.findChildren<Button*>().size(), 1u);
        Button* footer = nullptr;
        for (Button* b : combo.findChildren<Button*>())
            if (b != combo.button())
                footer = b;
        ASSERT_NE(footer, nullptr);
        EXPECT_TRUE(footer->isVisible());
        EXPECT_EQ(footer->width(), combo.width() - 11);
        EXPECT_EQ(footer->currentImage().width(), footer->width());
        captionWidth[i] = captionColumns(footer->currentImage());
    }
    EXPECT_GT(captionWidth[0], 150) << "the caption is drawn at its own size";
    EXPECT_EQ(captionWidth[0], captionWidth[1]) << "the same caption in a narrow and a wide footer";
}

TEST(ComboBoxTest, ItsToolWindowCannotBeClosedFromOutside)
{
    ComboBox combo(nullptr);
    combo.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    videoCombo(combo);
    combo.show();
    EXPECT_FALSE(combo.close());
    EXPECT_TRUE(combo.isVisible());
}

TEST(ComboBoxTest, ANarrowPictureIsWidenedByItsMiddleColumn)
{
    QImage source(5, 2, QImage::Format_ARGB32);
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 2; ++y)
            source.setPixel(x, y, qRgb(x * 10, y, 0));
    const QImage wide = ComboBox::stretchImageWidth(source, 9);
    ASSERT_EQ(wide.size(), QSize(9, 2));
    const int expected[9] = {0, 1, 2, 2, 2, 2, 2, 3, 4};
    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(qRed(wide.pixel(x, 1)), expected[x] * 10) << x;
    EXPECT_EQ(ComboBox::stretchImageWidth(source, 3), source) << "never narrowed";
}

TEST(StyledComboBoxTest, TheStyleSheetsComeFromTheCompiledInResources)
{
    for (const char* sheet : {":/res/transp/qss/menu_list_edit.qss", ":/res/transp/qss/combobox.qss",
                              ":/res/transp/qss/combobox_big.qss", ":/res/transp/qss/combobox_editable.qss",
                              ":/res/transp/qss/combobox_scroll.qss"})
        EXPECT_TRUE(QFile::exists(sheet)) << sheet;
    QWidget window;
    QComboBox* small = createComboBox(&window, false);
    EXPECT_TRUE(small->styleSheet().contains("combo_box/combo_box_n.png"));
    EXPECT_TRUE(small->styleSheet().startsWith("QListView"));
    EXPECT_TRUE(small->view()->verticalScrollBar()->styleSheet().contains("scroll_small_bk.png"));
    EXPECT_EQ(small->palette().color(QPalette::Disabled, QPalette::Light), QColor(0, 0, 0, 0));
    QComboBoxRightIcon* big = createBigComboBox(&window, true);
    EXPECT_TRUE(big->isEditable());
    EXPECT_TRUE(big->styleSheet().contains("combo_box/common/combo_box_n.png"));
    EXPECT_EQ(big->iconSize(), QSize(24, 24));
}

TEST(StyledComboBoxTest, TheRightIconAndTheTextShareTheFieldWithoutOverlap)
{
    QRect icon, text;
    QComboBoxRightIcon::splitEditField(QRect(10, 3, 200, 20), QSize(24, 24), Qt::LeftToRight, icon, text);
    EXPECT_EQ(icon, QRect(182, 3, 28, 20));
    EXPECT_EQ(text, QRect(10, 3, 172, 20));
    EXPECT_FALSE(icon.intersects(text));

    QWidget window;
    QComboBoxRightIcon* big = createBigComboBox(&window, false);
    big->resize(237, 26);
    QPixmap chip(24, 24);
    chip.fill(Qt::yellow);
    big->addItem(QIcon(chip), "my-channel");
    const QImage shown = big->grab().toImage();
    int leftmostYellow = shown.width();
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) == qRgb(255, 255, 0))
                leftmostYellow = std::min(leftmostYellow, x);
    EXPECT_LT(leftmostYellow, shown.width()) << "the icon is drawn";
    EXPECT_GT(leftmostYellow, shown.width() / 2) << "at the right end of the field";
}

// A quality row too long for the closed field keeps its name whole and lets its bracketed
// bitrate go; only a name too long by itself is cut, from its end.
TEST(StyledComboBoxTest, ATextTooLongForTheFieldLosesItsBracketedTailBeforeItsName)
{
    QFont font("Arial");
    font.setPixelSize(12);
    font.setBold(true);
    const QFontMetrics metrics(font);
    const QString ellipsis = QStringLiteral("\u2026");
    const QString quality = "Normal Quality (596Kbps)";
    struct Case {
        QString text;
        int width;
        QString expected; // empty: the start of the text cut with an ellipsis
    };
    const Case cases[] = {
        {quality, metrics.horizontalAdvance(quality), quality},
        {quality, metrics.horizontalAdvance(quality) - 1, "Normal Quality"},
        {"Medium Quality (1200Kbps)", 108, "Medium Quality"},
        {QString::fromUtf8("Medium Quality (1200\u043a\u0431\u0438\u0442/\u0441)"), 108, "Medium Quality"},
        {"Medium + Mobile (1280Kbps)", 108, "Medium + Mobile"},
        // A name longer than the field by itself.
        {"HD + High + Medium + Mobile (5000Kbps)", 108, {}},
        {quality, 60, {}},
        {"No bracket at the end of this long line", 80, {}},
        {"(unclosed bracket row that is long", 80, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " in " + std::to_string(c.width));
        const QString shown = QComboBoxRightIcon::fittedText(c.text, metrics, c.width);
        EXPECT_LE(metrics.horizontalAdvance(shown), c.width);
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(shown, c.expected);
        } else {
            ASSERT_TRUE(shown.endsWith(ellipsis)) << shown.toStdString();
            EXPECT_TRUE(c.text.startsWith(shown.chopped(1))) << shown.toStdString();
            EXPECT_GT(shown.size(), 3) << "room for more than the ellipsis";
        }
    }
}

// The main panel's quality combo is 150 pixels wide: its row must not be cut mid-letter at the
// field's end (no text pixel in the field's last columns).
TEST(StyledComboBoxTest, TheClosedComboDrawsNoLetterCutAtTheFieldsEnd)
{
    QWidget window;
    QComboBoxRightIcon* big = createBigComboBox(&window, false);
    big->resize(150, 26);
    big->addItem("Normal Quality (596Kbps)");
    QStyleOptionComboBox option;
    option.initFrom(big);
    option.editable = false;
    const QRect field = big->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, big);
    ASSERT_GT(field.width(), 40);
    const QImage shown = big->grab().toImage();
    int textPixels = 0, edgePixels = 0;
    for (int y = field.top(); y <= field.bottom(); ++y)
        for (int x = field.left(); x <= field.right(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            const bool text = c.red() > 150 && c.green() > 150 && c.blue() > 150;
            textPixels += text;
            edgePixels += text && x >= field.right() - 2;
        }
    EXPECT_GT(textPixels, 50) << "the row is drawn";
    EXPECT_EQ(edgePixels, 0) << "a letter is cut at the field's end";
}

// The WCAG contrast ratio of two colours (1 to 21).
double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A disabled combo (the preferences' Deinterlacing, Language, "Left and right") shows its row
// readable on its dimmed face: the text's brightest pixels against the face's commonest colour.
TEST(StyledComboBoxTest, ADisabledComboKeepsItsTextReadable)
{
    QWidget window;
    struct Case {
        const char* name;
        QComboBox* combo;
        QSize size;
    };
    const Case cases[] = {{"small", createComboBox(&window, false), QSize(125, 20)},
                          {"big", createBigComboBox(&window, false), QSize(237, 26)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.combo->resize(c.size);
        c.combo->addItem("Left and right");
        c.combo->setEnabled(false);
        const QImage shown = c.combo->grab().toImage();
        QDir().mkpath(QStringLiteral(STREVIX_BINARY_DIR "/screenshots"));
        shown.save(QStringLiteral(STREVIX_BINARY_DIR "/screenshots/disabled_combo_%1.png").arg(c.name));
        std::map<QRgb, int> counts;
        QColor brightest(0, 0, 0);
        for (int y = 3; y < shown.height() - 3; ++y)
            for (int x = 10; x < shown.width() / 2; ++x) {
                const QColor p = shown.pixelColor(x, y);
                ++counts[p.rgb()];
                if (p.lightness() > brightest.lightness())
                    brightest = p;
            }
        const auto face = std::max_element(counts.begin(), counts.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        ASSERT_NE(face, counts.end());
        EXPECT_GE(contrast(brightest, QColor::fromRgb(face->first)), 4.5)
            << "text " << brightest.name().toStdString() << " on " << QColor::fromRgb(face->first).name().toStdString();
    }
}

// The main panel's quality combo (150 pixels) shows "Optimized gaming mode" whole, in a smaller
// size of its font, not cut to "Optimized gami..."; a row that fits keeps the font's size, and a
// name too long at every size keeps it too (and is cut).
TEST(StyledComboBoxTest, ThePanelsQualityComboShowsALongNameWhole)
{
    QWidget window;
    QComboBoxRightIcon* big = createBigComboBox(&window, false);
    big->resize(150, 26);
    big->ensurePolished();
    const QString text = "Optimized gaming mode";
    big->addItem(text);
    QStyleOptionComboBox option;
    option.initFrom(big);
    option.editable = false;
    const QRect field = big->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, big);
    const int width = field.width() - 2;
    const QFont font = big->font();
    ASSERT_GT(font.pixelSize(), 0);
    ASSERT_GT(QFontMetrics(font).horizontalAdvance(text), width) << "the row fits at the combo's own size";
    const QFont fitted = QComboBoxRightIcon::fittedFont(text, font, width);
    EXPECT_LT(fitted.pixelSize(), font.pixelSize());
    EXPECT_LE(QFontMetrics(fitted).horizontalAdvance(text), width);
    EXPECT_EQ(QComboBoxRightIcon::fittedText(text, QFontMetrics(fitted), width), text);
    EXPECT_EQ(QComboBoxRightIcon::fittedFont("Normal Quality (596Kbps)", font, width).pixelSize(), font.pixelSize());
    EXPECT_EQ(QComboBoxRightIcon::fittedFont("HD + High + Medium + Mobile (5000Kbps)", font, width).pixelSize(),
              font.pixelSize());
    QDir().mkpath(QStringLiteral(STREVIX_BINARY_DIR "/screenshots"));
    big->grab().save(QStringLiteral(STREVIX_BINARY_DIR "/screenshots/quality_combo_long_name.png"));
}

TEST(WebViewTest, TheNullViewRecordsWhatThePageIsAsked)
{
    WebView::useNullViews(true);
    std::unique_ptr<WebView> view(WebView::create(nullptr));
    auto* null = dynamic_cast<NullWebView*>(view.get());
    ASSERT_NE(null, nullptr);
    int finished = 0;
    QObject::connect(view.get(), &WebView::loadFinished, [&](bool ok) { finished += ok; });
    view->load(QUrl("http://127.0.0.1/strevix/modules/promo"));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(view->url(), QUrl("http://127.0.0.1/strevix/modules/promo"));
    QObject script;
    view->registerObject("QtExtObject", &script);
    EXPECT_EQ(null->registered("QtExtObject"), &script);
    bool done = false;
    view->runJavaScript("switchView(1)", [&](const QVariant&) { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(null->scripts(), std::vector<QString>{"switchView(1)"});

    QUrl clicked;
    QObject::connect(view.get(), &WebView::linkClicked, [&](const QUrl& url) { clicked = url; });
    view->setDelegateLinks(true);
    null->clickLink(QUrl("http://127.0.0.1/channel"));
    EXPECT_EQ(clicked, QUrl("http://127.0.0.1/channel"));
    EXPECT_EQ(view->url(), QUrl("http://127.0.0.1/strevix/modules/promo")) << "a delegated link is not followed";
    WebView::useNullViews(false);
}

} // namespace
