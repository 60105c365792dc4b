#pragma once
// The update notice: a frameless box that stays on top, with its title, the headline, the
// manifest's message, the user's current version, the release notes in a web view laid over
// the box and the answer buttons. Its controller installs the button handlers and runs it
// modally; the notes view moves, shows and hides with the box.
//
// Every way of closing the box other than its answer buttons (the close button, Escape, a close
// from the system, QuitCmd) ends it with UpdateBoxAnswer::Closed, never with Install.
#include "ui/kit/CustomDialog.h"

#include <QPixmap>
#include <QUrl>

class Button;
class Label;
class WebView;

class UpdateWin : public CustomDialog {
    Q_OBJECT
public:
    // The notes page is loaded when notesUrl is valid.
    UpdateWin(QWidget* parent, bool threeButtons, const QUrl& notesUrl = QUrl());
    ~UpdateWin() override;

    QSize sizeHint() const override { return m_background.size(); }
    QRect dragArea() const override { return QRect(25, 0, width() - 50, 60); }

    void setCaptionText(const QString& text);
    void setDetailsText(const QString& text);
    // Install alone, or install, skip and remind.
    void setButtonsMode(bool threeButtons);

    Button* closeButton() const { return m_close; }
    Button* installButton() const { return m_install; }
    Button* skipButton() const { return m_skip; }
    Button* remindButton() const { return m_remind; }
    Label* captionLabel() const { return m_caption; }
    Label* detailsLabel() const { return m_details; }
    WebView* notesView() const { return m_notes; }

    // Ends the box with UpdateBoxAnswer::Closed.
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void placeNotes();

    QPixmap m_background;
    Label* m_headline = nullptr;
    Label* m_notesCaption = nullptr;
    Label* m_caption = nullptr;
    Label* m_details = nullptr;
    Button* m_close = nullptr;
    Button* m_install = nullptr;
    Button* m_skip = nullptr;
    Button* m_remind = nullptr;
    WebView* m_notes = nullptr; // its own window, owned
    bool m_threeButtons = true;
};
