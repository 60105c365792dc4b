// Start-up questions about graphics paths and cameras that crashed the previous run.
#include "app/GlobalCommander.h"

#include "core/Commands.h"
#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"

#include <vector>

namespace {
MessageBoxAnswer askCrashQuestion(GlobalCommander* root, const QString& text)
{
    MessageBoxCmd box;
    box.text = text;
    box.title = "Zelmora Strevix";
    box.kind = MessageBoxKind::RetryCancel;
    root->execCommand(&box);
    return box.result;
}
} // namespace

void GlobalCommander::checkCrashFlags()
{
    auto global = globalSettings();
    struct Flag {
        bool (settings::SettingsBase::*get)();
        void (settings::SettingsBase::*set)(const bool&);
        const char* message;
    };
    const Flag flags[] = {
        {&settings::SettingsBase::getDirectx10RenderCrashFail, &settings::SettingsBase::setDirectx10RenderCrashFail,
         QT_TR_NOOP(
             "Strevix has detected an problem with||DirectX 10 rendering.||Strevix will use OpenGl for 2D/3D mixing")},
        {&settings::SettingsBase::getOpenglCrashFail, &settings::SettingsBase::setOpenglCrashFail,
         QT_TR_NOOP("Strevix has detected an problem with OpenGL,||some features are disabled because of||this reason. "
                    "Updating your video card drivers||might resolve this issue")},
        {&settings::SettingsBase::getDirectx9CrashFail, &settings::SettingsBase::setDirectx9CrashFail,
         QT_TR_NOOP(
             "Strevix has detected an problem with||DirectX 9.||Updating your video card drivers||and DirectX might "
             "resolve this issue")},
        {&settings::SettingsBase::getDirectx10CrashFail, &settings::SettingsBase::setDirectx10CrashFail,
         QT_TR_NOOP(
             "Strevix has detected an problem with||DirectX 10, some features are disabled because||of this reason. "
             "Updating your video card drivers||and DirectX might resolve this issue")},
    };
    for (const Flag& flag : flags) {
        if ((global.get()->*flag.get)() && askCrashQuestion(this, tr(flag.message)) == MessageBoxAnswer::Retry)
            (global.get()->*flag.set)(false);
    }

    std::vector<std::string> ids, names;
    global->getCrashedCameraLists(ids, names);
    if (ids.empty() && names.empty())
        return;
    QString text = tr("Strevix has detected problems with your web camera.||We disabled the following web "
                      "camera('s):");
    for (const std::string& name : names)
        text += "\n -" + QString::fromStdString(name);
    if (askCrashQuestion(this, text) == MessageBoxAnswer::Retry) {
        for (const std::string& id : ids)
            global->removeCrashedCamera(id);
    }
}
