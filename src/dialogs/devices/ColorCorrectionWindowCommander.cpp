#include "dialogs/devices/ColorCorrectionWindowCommander.h"

#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/settings/Conversions.h"
#include "core/settings/SettingsBase.h"
#include "ui/kit/WindowStacking.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr char kEnabled[] = "color_correction_enabled";
constexpr char kVideo[] = "color_general_factor";
constexpr char kLuma[] = "color_luma_factor";
constexpr char kChroma[] = "color_chroma_factor";
constexpr char kShift[] = "color_chroma_angle_shift";

} // namespace

struct ColorCorrectionWindowCommander::Handled
    : CommandList<Traced<StartBroadcastFinishedCmd, StopBroadcastRequestCmd, ShowColorCorrectionCmd>> {};

ColorCorrectionWindowCommander::ColorCorrectionWindowCommander(CommandTarget* parent, const char* name, Seams seams)
    : WindowController(parent, name), m_seams(std::move(seams))
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
}

ColorCorrectionWindowCommander::~ColorCorrectionWindowCommander()
{
    delete m_window;
}

double ColorCorrectionWindowCommander::readValue(settings::SettingsBase& section, const std::string& key, double def)
{
    std::string text;
    if (!section.tryGetText(text, key)) {
        writeValue(section, key, def);
        return def;
    }
    const double value = ::stringToDouble(text, std::numeric_limits<double>::quiet_NaN());
    return std::isfinite(value) ? value : def;
}

void ColorCorrectionWindowCommander::writeValue(settings::SettingsBase& section, const std::string& key, double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    section.setText(key, std::string(buffer, result.ptr));
}

void ColorCorrectionWindowCommander::initialize()
{
    if (settings::SettingsBase* g = m_seams.global ? m_seams.global() : nullptr) {
        m_enabled = g->getColorCorrectionEnabled();
        m_video = readValue(*g, kVideo, 1.0);
        m_luma = readValue(*g, kLuma, 1.0);
        m_chroma = readValue(*g, kChroma, 1.0);
        m_shift = readValue(*g, kShift, 0.0);
    }
    // The stored correction holds whenever it is switched on, whether or not the window opens
    // by itself at a broadcast start.
    sendCurrentOrNeutral();
    WindowController::initialize();
}

void ColorCorrectionWindowCommander::on(const StartBroadcastFinishedCmd&)
{
    onBroadcastOnAir();
}

void ColorCorrectionWindowCommander::on(const StopBroadcastRequestCmd&)
{
    if (m_window)
        m_window->hide();
}

void ColorCorrectionWindowCommander::on(const ShowColorCorrectionCmd& c)
{
    showWindow(c.parent);
}

ColorCorrection ColorCorrectionWindowCommander::current() const
{
    return {m_video * m_luma, m_video * m_chroma, m_shift, LumaStandard::Bt601};
}

void ColorCorrectionWindowCommander::send(const ColorCorrection& c)
{
    ColorCorrectionSettingsCmd command(c.luma, c.chroma, c.hue, c.standard);
    if (m_seams.execute)
        m_seams.execute(command);
}

void ColorCorrectionWindowCommander::sendCurrentOrNeutral()
{
    send(m_enabled ? current() : ColorCorrection{});
}

void ColorCorrectionWindowCommander::onBroadcastOnAir()
{
    sendCurrentOrNeutral();
    settings::SettingsBase* g = m_seams.global ? m_seams.global() : nullptr;
    const bool onAir = m_seams.broadcastState && m_seams.broadcastState() == BroadcastState::OnAir;
    if (g && g->getShowColorCorrectionWindow() && onAir)
        showWindow(nullptr);
}

void ColorCorrectionWindowCommander::showWindow(QWidget* owner)
{
    if (!m_window) {
        m_window = new ColorCorrectionWindow(this, m_enabled, m_video, m_luma, m_chroma, m_shift, nullptr);
        attachWindow(HubWindow::ColourCorrection, m_window);
    }
    // It belongs to the window it was opened from, else (opened as a show goes on air) to the
    // main panel, over whose page it stays.
    if (!owner) {
        GetMainWindowCmd main;
        if (m_seams.execute)
            m_seams.execute(main);
        owner = main.mainWindow;
    }
    keepAboveOwner(m_window, owner);
    m_window->show();
}

void ColorCorrectionWindowCommander::onEnabledChanged(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (settings::SettingsBase* g = m_seams.global ? m_seams.global() : nullptr)
        g->setColorCorrectionEnabled(enabled);
    sendCurrentOrNeutral();
}

void ColorCorrectionWindowCommander::changeValue(double& field, double value, const char* key)
{
    if (value == field)
        return;
    field = value;
    if (settings::SettingsBase* g = m_seams.global ? m_seams.global() : nullptr)
        writeValue(*g, key, value);
    if (m_enabled)
        send(current());
}

void ColorCorrectionWindowCommander::onVideoLevelChanged(double factor)
{
    changeValue(m_video, factor, kVideo);
}

void ColorCorrectionWindowCommander::onLumaLevelChanged(double factor)
{
    changeValue(m_luma, factor, kLuma);
}

void ColorCorrectionWindowCommander::onChromaLevelChanged(double factor)
{
    changeValue(m_chroma, factor, kChroma);
}

void ColorCorrectionWindowCommander::onChromaShiftChanged(double radians)
{
    changeValue(m_shift, radians, kShift);
}
