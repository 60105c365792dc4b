// The login window offscreen: the Return key, the buttons its controller drives, the masked
// password and the drag strip.
#include "tests/ui/kit/KitTestSupport.h"

#include "dialogs/login/LoginWindow.h"
#include "ui/kit/Button.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/Edit.h"

#include <QtGui/QClipboard>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtCore/QSet>
#include <QtCore/QTranslator>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

class LoginWindowTest : public testing::Test {
protected:
    LoginWindowTest()
    {
        window.setReturnKeyHandler(&returnKey);
        window.show();
        window.activateWindow();
    }
    LoginWindow window{nullptr};
    CountingHandler returnKey;
};

TEST_F(LoginWindowTest, ReturnInEitherFieldRunsTheReturnHandlerOnceAndKeepsTheText)
{
    for (Edit* edit : {window.userNameEdit(), window.passwordEdit()}) {
        edit->setFocus();
        const int before = returnKey.calls;
        QTest::keyClicks(edit, "abc");
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(returnKey.calls, before + 1);
        EXPECT_EQ(edit->text(), "abc");
    }
}

// Buttons and the box take no keys, so Return with the focus on them reaches the window too.
TEST_F(LoginWindowTest, ReturnOnTheBoxOrAButtonRunsTheReturnHandler)
{
    CountingHandler login;
    window.loginButton()->setClickedHandler(&login);
    for (QWidget* control : std::initializer_list<QWidget*>{window.rememberBox(), window.loginButton(), &window}) {
        const int before = returnKey.calls;
        QTest::keyClick(control, Qt::Key_Return);
        EXPECT_EQ(returnKey.calls, before + 1);
    }
    EXPECT_EQ(login.calls, 0) << "the key runs the Return handler, not the button's";
    EXPECT_FALSE(window.rememberBox()->isChecked());
}

TEST_F(LoginWindowTest, TheKeypadEnterAndOtherKeysDoNotLogIn)
{
    CountingHandler login;
    window.loginButton()->setClickedHandler(&login);
    for (Edit* edit : {window.userNameEdit(), window.passwordEdit()}) {
        QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(edit, Qt::Key_Escape);
        QTest::keyClick(edit, Qt::Key_Space);
    }
    QTest::keyClick(&window, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(returnKey.calls, 0);
    EXPECT_EQ(login.calls, 0);
    EXPECT_TRUE(window.isVisible()) << "Escape must not close the window; only the controller hides it";
}

TEST(LoginWindowNoHandlerTest, ReturnWithoutAHandlerDoesNothing)
{
    LoginWindow window(nullptr);
    window.show();
    QTest::keyClick(window.userNameEdit(), Qt::Key_Return);
    EXPECT_TRUE(window.isVisible());
}

// A click at the middle of each button, sent to whatever widget is there, runs that button's
// handler and no other: every button is shown, enabled, and not covered by another control.
TEST_F(LoginWindowTest, EachButtonRunsItsOwnHandler)
{
    struct Case {
        const char* name;
        Button* button;
    };
    const Case cases[] = {{"close", window.closeButton()},   {"forgot", window.forgotButton()},
                          {"register", window.registerButton()}, {"login", window.loginButton()},
                          {"cancel", window.cancelButton()}};
    CountingHandler handlers[std::size(cases)];
    for (size_t i = 0; i < std::size(cases); ++i)
        cases[i].button->setClickedHandler(&handlers[i]);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QRect place = cases[i].button->geometry();
        ASSERT_TRUE(window.rect().contains(place));
        QWidget* hit = window.childAt(place.center());
        ASSERT_EQ(hit, cases[i].button);
        QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, hit->mapFrom(&window, place.center()));
        for (size_t j = 0; j < std::size(cases); ++j)
            EXPECT_EQ(handlers[j].calls, j == i ? 1 : 0) << cases[j].name;
        handlers[i].calls = 0;
    }
    EXPECT_EQ(returnKey.calls, 0);
}

TEST_F(LoginWindowTest, TheFieldsAndTheBoxSitInsideTheWindowApart)
{
    const QWidget* controls[] = {window.userNameEdit(), window.passwordEdit(), window.rememberBox()};
    for (const QWidget* control : controls) {
        EXPECT_TRUE(control->isVisible());
        EXPECT_TRUE(window.rect().contains(control->geometry()));
        EXPECT_EQ(window.childAt(control->geometry().center()), control);
    }
    EXPECT_FALSE(window.userNameEdit()->geometry().intersects(window.passwordEdit()->geometry()));
}

TEST_F(LoginWindowTest, TheRememberBoxTicksAndClearsOnClicks)
{
    CheckBox* box = window.rememberBox();
    ASSERT_FALSE(box->isChecked());
    QCursor::setPos(box->mapToGlobal(QPoint(8, 8))); // the box takes a release only under the cursor
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    EXPECT_TRUE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    EXPECT_FALSE(box->isChecked());
}

TEST_F(LoginWindowTest, ThePasswordIsMaskedButReadBackAsTyped)
{
    Edit* password = window.passwordEdit();
    password->setFocus();
    QTest::keyClicks(password, "s3cret");
    EXPECT_EQ(password->text(), "s3cret");
    EXPECT_EQ(password->displayText().size(), 6);
    for (const QChar c : QStringLiteral("s3cret"))
        EXPECT_FALSE(password->displayText().contains(c));
    // A text set by the controller (the remembered password) is masked too.
    password->setText("remembered");
    EXPECT_FALSE(password->displayText().contains('r'));
    // Nor can it be copied out of the field.
    QGuiApplication::clipboard()->setText("before");
    password->selectAll();
    password->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    password->cut();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    // The user name is shown as typed.
    window.userNameEdit()->setText("anna");
    EXPECT_EQ(window.userNameEdit()->displayText(), "anna");
}

TEST_F(LoginWindowTest, TheWindowIsFramelessAtItsBackgroundsSize)
{
    EXPECT_EQ(window.sizeHint(), QSize(396, 276));
    EXPECT_EQ(window.size(), QSize(396, 276));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(window.windowTitle(), "Strevix");
}

TEST_F(LoginWindowTest, APressInTheTopStripStartsADragExceptNearTheSides)
{
    struct Case {
        QPoint at;
        bool drags;
    };
    const int w = window.width();
    const Case cases[] = {{{25, 0}, true},      {{200, 30}, true},    {{w - 26, 62}, true}, {{24, 30}, false},
                          {{w - 24, 30}, false}, {{200, 63}, false}, {{200, 150}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
        sendMouse(window, QEvent::MouseButtonPress, c.at, Qt::LeftButton, window.mapToGlobal(c.at));
        EXPECT_EQ(window.dragging(), c.drags);
        sendMouse(window, QEvent::MouseButtonRelease, c.at, Qt::LeftButton, window.mapToGlobal(c.at));
        EXPECT_FALSE(window.dragging());
    }
}

TEST_F(LoginWindowTest, DraggingMovesTheWindowWithTheMouse)
{
    const QPoint start = window.pos();
    const QPoint at(200, 20);
    const QPoint global = window.mapToGlobal(at);
    sendMouse(window, QEvent::MouseButtonPress, at, Qt::LeftButton, global);
    sendMouse(window, QEvent::MouseMove, at, Qt::LeftButton, global + QPoint(30, 12));
    sendMouse(window, QEvent::MouseButtonRelease, at, Qt::LeftButton, global + QPoint(30, 12));
    EXPECT_EQ(window.pos(), start + QPoint(30, 12));
}

// A 10 x 18 request comes from a text field's caret and leaves what is on screen; any other
// request paints the background there.
TEST(LoginWindowPaintTest, OnlyACaretSizedRequestLeavesTheAreaUnpainted)
{
    LoginWindow window(nullptr);
    const QRgb marker = qRgb(255, 0, 255);
    struct Case {
        QSize size;
        bool painted;
    };
    for (const Case c : {Case{{10, 18}, false}, Case{{11, 18}, true}, Case{{10, 17}, true}}) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height());
        QImage target(window.size(), QImage::Format_ARGB32);
        target.fill(marker);
        // Inside the window's face, away from every control.
        const QRect area(QPoint(60, 140), c.size);
        window.render(&target, area.topLeft(), QRegion(area), QWidget::DrawWindowBackground);
        EXPECT_EQ(target.pixel(area.topLeft()) != marker, c.painted);
    }
}

// Records which texts were asked for in which context.
class RecordingTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        asked.insert(QString(context) + "|" + source);
        return QString();
    }
    mutable QSet<QString> asked;
};

TEST(LoginWindowTextTest, EveryTextIsTranslatedInTheWindowsContext)
{
    RecordingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    { LoginWindow window(nullptr); }
    QCoreApplication::removeTranslator(&translator);
    for (const char* text : {"Username", "Password", "No Zelmora account?", "Register now and broadcast live",
                             "in a click!", "REGISTER", "FORGOT?", "LOGIN", "CANCEL", "Remember me"})
        EXPECT_TRUE(translator.asked.contains(QString("LoginWindow|") + text)) << text;
}

} // namespace
