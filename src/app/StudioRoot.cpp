#include "app/StudioRoot.h"

#include "app/GlobalCommander.h"
#include "app/StartUp.h"
#include "app/StudioEnvironment.h"
#include "capture/CaptureManager.h"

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
    return root;
}
