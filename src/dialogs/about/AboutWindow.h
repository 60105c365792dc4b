#pragma once
// The about box: the product line, the version, links to the service's home page and to the
// release notes, OK and a close button. It is also the only door to the hidden debug settings:
// five keys typed in a fixed order while it has the focus open them (nothing about the keys is
// logged). Its controller installs the button handlers and sets the texts.
#include "ui/kit/CustomDialog.h"

#include <QPixmap>

#include <array>
#include <memory>

class Button;
class Label;
namespace settings {
class SettingsBase;
}

class AboutWindow : public CustomDialog {
    Q_OBJECT
public:
    // The keys that open the debug settings, in the order typed.
    static constexpr std::array<int, 5> kDebugSequence = {Qt::Key_D, Qt::Key_E, Qt::Key_B, Qt::Key_U, Qt::Key_G};
    static constexpr int kHistoryLength = 16;

    explicit AboutWindow(QWidget* parent);
    ~AboutWindow() override;

    QSize sizeHint() const override { return m_background.size(); }
    QRect dragArea() const override { return QRect(25, 0, width() - 50, 65); }

    // "Version: " and the version.
    void setVersion(const QString& version);
    // The home-page link shows the address it opens.
    void setHomePageAddress(const QString& address);
    // The settings the debug settings window edits (not owned beyond the shared hold).
    void setSettings(std::shared_ptr<settings::SettingsBase> global) { m_global = std::move(global); }

    Button* closeButton() const { return m_closeButton; }
    Button* okButton() const { return m_okButton; }
    Button* releaseNotesLink() const { return m_releaseNotesLink; }
    Button* homePageLink() const { return m_homePageLink; }
    Label* versionLabel() const { return m_versionLabel; }
    Label* titleLabel() const { return m_titleLabel; }

public slots:
    void RepaintAllWindow();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool historyEndsWithSequence() const;
    void openDebugSettings();

    QPixmap m_background;
    std::array<int, kHistoryLength> m_keyHistory{}; // oldest first
    Button* m_closeButton = nullptr;
    Button* m_okButton = nullptr;
    Label* m_versionLabel = nullptr;
    Label* m_titleLabel = nullptr;
    Button* m_homePageLink = nullptr;
    Button* m_releaseNotesLink = nullptr;
    std::shared_ptr<settings::SettingsBase> m_global;
};
