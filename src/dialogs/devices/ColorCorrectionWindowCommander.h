#pragma once
// The controller of the colour correction window: holds the correction values, stores every
// change in the global settings and sends the correction to the pipeline's colour stage
// (ColorCorrectionSettingsCmd) whenever the correction is switched on, the neutral correction
// while it is off. The window is made the first time it is shown and then kept.
#include "core/BroadcastCodes.h"
#include "core/PixelFormat.h"
#include "dialogs/devices/ColorCorrectionWindow.h"
#include "ui/shell/WindowController.h"

#include <functional>
#include <string>

class ShowColorCorrectionCmd;
class StartBroadcastFinishedCmd;
class StopBroadcastRequestCmd;

class Command;
namespace settings {
class SettingsBase;
}

struct ColorCorrection {
    double luma = 1.0, chroma = 1.0, hue = 0.0;
    LumaStandard standard = LumaStandard::Bt601;
    bool operator==(const ColorCorrection&) const = default;
};

class ColorCorrectionWindowCommander : public WindowController, public ColorCorrectionWindow::IObserver {
public:
    struct Seams {
        std::function<settings::SettingsBase*()> global;
        std::function<void(Command&)> execute; // through the root, at once
        std::function<BroadcastState()> broadcastState;
    };

    ColorCorrectionWindowCommander(CommandTarget* parent, const char* name, Seams seams);
    ~ColorCorrectionWindowCommander() override;

    void initialize() override;

    struct Handled;
    void on(const StartBroadcastFinishedCmd&);
    void on(const StopBroadcastRequestCmd&);
    void on(const ShowColorCorrectionCmd& c);

    void onEnabledChanged(bool enabled) override;
    void onVideoLevelChanged(double factor) override;
    void onLumaLevelChanged(double factor) override;
    void onChromaLevelChanged(double factor) override;
    void onChromaShiftChanged(double radians) override;

    void onBroadcastOnAir();
    // Shows the window over `owner` (null: the main panel).
    void showWindow(QWidget* owner = nullptr);

    ColorCorrectionWindow* window() const { return m_window; }
    bool enabled() const { return m_enabled; }
    double videoLevel() const { return m_video; }
    double lumaLevel() const { return m_luma; }
    double chromaLevel() const { return m_chroma; }
    double chromaShift() const { return m_shift; }
    // The correction for the current values.
    ColorCorrection current() const;

    // Double settings as shortest text that reads back exactly; text that is missing or does
    // not parse reads as the default (a missing key is written with it).
    static double readValue(settings::SettingsBase& section, const std::string& key, double def);
    static void writeValue(settings::SettingsBase& section, const std::string& key, double value);

private:
    void send(const ColorCorrection& correction);
    void sendCurrentOrNeutral();
    void changeValue(double& field, double value, const char* key);

    Seams m_seams;
    bool m_enabled = false;
    double m_video = 1.0, m_luma = 1.0, m_chroma = 1.0, m_shift = 0.0;
    ColorCorrectionWindow* m_window = nullptr;
};
