#include "dialogs/about/AboutWindow.h"

#include "core/text/ImageHelpers.h"
#include "dialogs/debugsettings/DebugSettingsWindow.h"
#include "ui/kit/Button.h"
#include "ui/kit/DesktopHandler.h"
#include "ui/kit/Label.h"
#include "ui/kit/MessageBoxWindows.h"

#include <QKeyEvent>

#include <algorithm>

namespace {

constexpr int kAboutWidth = 396;
constexpr int kAboutHeight = 276;
constexpr int kAboutBackgroundExtra = 64;

QFont arial(int pixelSize, bool underline = false)
{
    QFont font("Arial");
    font.setPixelSize(pixelSize);
    font.setBold(true);
    font.setUnderline(underline);
    return font;
}

// A link: a button without pictures whose text is the link, left-aligned, underlined.
Button* makeLink(QWidget* window, const QRect& geometry)
{
    auto* link = new Button(window);
    link->setFont(arial(10, true));
    link->setTextAlignment(Button::AlignStart);
    link->setTextOffset(QPoint(25, 9));
    link->setCursor(Qt::PointingHandCursor);
    link->setGeometry(geometry);
    return link;
}

} // namespace

AboutWindow::AboutWindow(QWidget* parent) : CustomDialog(parent)
{
    m_background = QPixmap::fromImage(buildCustomWindowBackground(kAboutWidth, kAboutHeight, kAboutBackgroundExtra));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(0, 0, m_background.width(), m_background.height());
    createDesktopHandler()->fitWidget(this, nullptr);

    m_closeButton = makeCloseButton(this, 340);

    m_okButton = new Button(this);
    m_okButton->setImages(":/res/transp/button/button.png", ":/res/transp/button/button_h.png",
                          ":/res/transp/button/button_p.png", ":/res/transp/button/button_d.png");
    m_okButton->setFont(arial(10));
    m_okButton->setTextOffset(QPoint(25, 9));
    m_okButton->move(164, 207);
    m_okButton->setText("OK");

    m_releaseNotesLink = makeLink(this, QRect(10, 150, 300, 20));
    m_releaseNotesLink->setText(tr("Click here for version details"));

    m_versionLabel = new Label(this);
    m_versionLabel->setFont(arial(10));
    m_versionLabel->setGeometry(36, 107, 194, 20);
    setVersion("1.0.0");

    m_homePageLink = makeLink(this, QRect(10, 130, 194, 20));

    m_titleLabel = new Label(this);
    m_titleLabel->setFont(arial(16));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setGeometry(32, 70, 330, 27);
    m_titleLabel->setText(tr("Strevix powered by Zelmora"));
}

AboutWindow::~AboutWindow() = default; // the controls are children; the handlers are the controller's

void AboutWindow::setVersion(const QString& version)
{
    m_versionLabel->setText(tr("Version: ") + version);
}

void AboutWindow::setHomePageAddress(const QString& address)
{
    m_homePageLink->setText(address);
}

void AboutWindow::RepaintAllWindow()
{
    repaint();
}

bool AboutWindow::historyEndsWithSequence() const
{
    return std::equal(kDebugSequence.begin(), kDebugSequence.end(), m_keyHistory.end() - kDebugSequence.size());
}

void AboutWindow::keyPressEvent(QKeyEvent* event)
{
    std::rotate(m_keyHistory.begin(), m_keyHistory.begin() + 1, m_keyHistory.end());
    m_keyHistory.back() = event->key();
    if (historyEndsWithSequence()) {
        m_keyHistory.fill(0);
        openDebugSettings();
    }
    CustomDialog::keyPressEvent(event);
}

void AboutWindow::openDebugSettings()
{
    DebugSettingsWindow settingsWindow(nullptr, m_global);
    settingsWindow.exec();
}

void AboutWindow::paintEvent(QPaintEvent* event)
{
    paintBoxBackground(this, event, m_background);
}
