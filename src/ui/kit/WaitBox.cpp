#include "ui/kit/WaitBox.h"

#include "core/HandledEvent.h"
#include "core/text/ImageHelpers.h"
#include "ui/kit/Button.h"
#include "ui/kit/Label.h"
#include "ui/kit/MessageBoxWindows.h"
#include "ui/kit/ProgressBar.h"

#include <QCloseEvent>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>

WaitingWindow::WaitingWindow(QWidget* parent) : CustomDialog(parent)
{
    setBackgroundImage(":/res/transp/waitingwnd/WaitingWnd.png");
    setUpBoxWindow(this, m_background);

    progressBar = new ProgressBar(this);
    progressBar->setImage(":/res/transp/waitingwnd/progress_bar.png");
    progressBar->setGeometry(48, 84, progressBar->width(), progressBar->height());

    QFont font("Arial");
    font.setStretch(100);
    font.setPixelSize(10);
    font.setBold(true);
    const QRect bar = progressBar->geometry();
    statusLine = new Label(this);
    statusLine->setGeometry(bar.x(), bar.y() + bar.height(), bar.width(), 30);
    statusLine->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    statusLine->setFont(font);
    secondLine = new Label(this);
    secondLine->setGeometry(bar.x(), bar.y() + bar.height(), bar.width(), 60);
    secondLine->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    secondLine->setFont(font);
    secondLine->setText("");
    secondLine->hide();
    closeButton = makeCloseButton(this, 340);
    closeButton->hide();

    setWindowIconText("Strevix");
    setWindowTitle("Strevix");
    setWindowIcon(QIcon(":/res/transp/mds.png"));
}

WaitingWindow::~WaitingWindow() = default; // the bar and the lines are children

void WaitingWindow::setBackgroundImage(const QString& path)
{
    QImage picture = loadPicture(path);
    if (picture.isNull())
        return; // keeps the background it has
    paintCustomWindowLogo(&picture);
    m_background = QPixmap::fromImage(picture);
}

void WaitingWindow::setCancelHandler(HandledEvent* handler)
{
    m_cancel = handler;
    closeButton->setClickedHandler(handler);
    closeButton->setVisible(handler != nullptr);
}

void WaitingWindow::keyPressEvent(QKeyEvent* event)
{
    // A dialog's Escape would hide the box and leave nothing on the screen.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (m_cancel)
            m_cancel->invoke();
        return;
    }
    CustomDialog::keyPressEvent(event);
}

void WaitingWindow::closeEvent(QCloseEvent* event)
{
    // The window manager's close; the program's own close() goes through.
    if (!event->spontaneous()) {
        CustomDialog::closeEvent(event);
        return;
    }
    event->ignore();
    if (m_cancel)
        m_cancel->invoke();
}

void WaitingWindow::paintEvent(QPaintEvent* event)
{
    paintBoxBackground(this, event, m_background);
}
