#include "app/CommandLineOptions.h"

#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"
#include "os/Keyring.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class Options : public testing::Test {
protected:
    void SetUp() override
    {
        root = std::make_unique<settings::QuorvanSettings>(dir.path().toStdString() + "/",
                                                           std::make_shared<os::MemoryKeyring>());
        root->loadAll();
        global = root->getGlobalSettings();
    }
    std::unique_ptr<CommandLineOptions> parse(std::vector<std::string> args)
    {
        args.insert(args.begin(), "strevix");
        storage = args;
        pointers.clear();
        for (auto& arg : storage)
            pointers.push_back(arg.data());
        return std::make_unique<CommandLineOptions>(static_cast<int>(pointers.size()), pointers.data(), root.get());
    }
    QString globalFile() const { return dir.path() + "/strevix_global.xml"; }

    QTemporaryDir dir;
    std::unique_ptr<settings::QuorvanSettings> root;
    std::shared_ptr<settings::GlobalSettings> global;
    std::vector<std::string> storage;
    std::vector<char*> pointers;
};

} // namespace

struct QualityCase {
    const char* argument;
    int level;
};
class QualityOption : public Options, public testing::WithParamInterface<QualityCase> {};
TEST_P(QualityOption, MapsToItsLevel)
{
    auto options = parse({GetParam().argument});
    EXPECT_EQ(root->getCurrentLevel(), GetParam().level) << GetParam().argument;
}
INSTANTIATE_TEST_SUITE_P(Table, QualityOption,
                         testing::Values(QualityCase{"-quality=3", 6}, QualityCase{"-Quality=0", 0},
                                         QualityCase{"-Quality=2", 5}, QualityCase{"-Quality=6", 9},
                                         QualityCase{"-Quality=abc", 0}, QualityCase{"-Quality=7", 1},
                                         QualityCase{"-Quality=-1", 1}));

TEST_F(Options, NoOptionChangesNothingAndWritesNoFile)
{
    { auto options = parse({"-restart"}); EXPECT_FALSE(options->anyPresent()); }
    { auto options = parse({}); EXPECT_FALSE(options->anyPresent()); }
    EXPECT_FALSE(QFileInfo::exists(globalFile()));
}

TEST_F(Options, BoolOptionForms)
{
    global->setAutolive(false);
    {
        auto options = parse({"-autogolive=TRUE"});
        EXPECT_TRUE(global->getAutolive());
    }
    EXPECT_FALSE(global->getAutolive()); // put back at exit
    {
        auto options = parse({"-x", "-autogolive"});
        EXPECT_TRUE(global->getAutolive());
    }
    {
        auto options = parse({"-autogolive=yes"});
        EXPECT_FALSE(options->anyPresent());
        EXPECT_FALSE(global->getAutolive());
    }
}

TEST_F(Options, EmptyChannelIsPresent)
{
    global->setRtmpQuorvanChannel("old");
    global->setRtmpPreviewOnly(true);
    {
        auto options = parse({"-channel="});
        EXPECT_TRUE(options->option("-channel=")->present);
        EXPECT_EQ(global->getRtmpQuorvanChannel(), "");
        EXPECT_FALSE(global->getRtmpPreviewOnly());
    }
    EXPECT_EQ(global->getRtmpQuorvanChannel(), "old");
    EXPECT_TRUE(global->getRtmpPreviewOnly());
}

TEST_F(Options, UserOptionsLogInForTheRunAndLeaveOnlyWhatWasThere)
{
    global->setRememberUser(false);
    global->setNoAudioWarning(true); // absent options do not touch their settings
    {
        auto options = parse({"-username=alice", "-password=s3cr/t"});
        EXPECT_EQ(global->getUserName(), "alice");
        EXPECT_EQ(global->getPassword(), "s3cr/t");
        EXPECT_TRUE(global->getRememberUser());
        ASSERT_TRUE(QFileInfo::exists(globalFile()));
        QFile file(globalFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        EXPECT_FALSE(content.contains("s3cr/t"));
        EXPECT_FALSE(content.contains("<password>"));
    }
    EXPECT_FALSE(global->getRememberUser());
    EXPECT_EQ(global->getUserName(), "");
    EXPECT_EQ(global->getPassword(), "");
    EXPECT_TRUE(global->getNoAudioWarning());
}

TEST_F(Options, RememberUserIsAppliedAndPutBack)
{
    global->setRememberUser(false);
    {
        auto options = parse({"-rememberuser=true"});
        EXPECT_TRUE(global->getRememberUser());
    }
    EXPECT_FALSE(global->getRememberUser());
    {
        auto options = parse({"-username=bob", "-rememberuser=false"});
        EXPECT_FALSE(global->getRememberUser());
    }
    EXPECT_FALSE(global->getRememberUser());
}

TEST_F(Options, QualityIsPutBackAtExit)
{
    root->setCurrentLevel(2);
    {
        auto options = parse({"-Quality=4"});
        EXPECT_EQ(root->getCurrentLevel(), 7);
    }
    EXPECT_EQ(root->getCurrentLevel(), 2);
}
