#include "app/StudioRoot.h"

#include "app/GlobalCommander.h"
#include "app/StartUp.h"
#include "app/StudioEnvironment.h"
#include "capture/CaptureManager.h"
#include "core/settings/QuorvanSettings.h"

#include <QStringList>

GlobalCommander* createStudioRoot(const QString& programFolder, const QString& userDataFolder)
{
    GlobalCommander::Seams parts = GlobalCommander::studioSeams(programFolder.toStdString());
    parts.prepare = installStudioEnvironment;
    if (!parts.makeCaptureManager)
        parts.makeCaptureManager = [] { return std::make_shared<CaptureManager>(); };
    GlobalCommander* root = GlobalCommanderAccessor::create(userDataFolder.toStdString(), std::move(parts));
    connectStudioTree(root);
    std::function<QString()> notice;
    copyDefaultFiles(programFolder, userDataFolder, &notice);
    if (notice)
        root->addStartUpNotice(std::move(notice));
    // Values of the level files that cannot go on air take the shipped levels' values: one box
    // names them all.
    root->settingsRoot().setShippedFolder(programFolder.toStdString() + "/");
    const std::vector<settings::ReplacedLevelValue> replaced = root->settingsRoot().takeReplacedLevelValues();
    if (!replaced.empty()) {
        QStringList lines;
        for (const settings::ReplacedLevelValue& v : replaced)
            lines.append(GlobalCommander::tr("%1: %2 %3, now %4")
                             .arg(QString::fromStdString(v.file), QString::fromStdString(v.key),
                                  QString::fromStdString(v.value), QString::fromStdString(v.replacement)));
        root->addStartUpNotice(GlobalCommander::tr("Some values of the quality settings cannot go on air; the "
                                                   "shipped values take their place:||%1")
                                   .arg(lines.join("||")));
    }
    return root;
}
