#include "app/CommandLineOptions.h"

#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"
#include "core/text/CredentialScrambler.h"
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
        root = std::make_unique<settings::QuorvanSettings>(dir.path().toStdString() + "/", keyring);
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
    std::shared_ptr<os::MemoryKeyring> keyring = std::make_shared<os::MemoryKeyring>();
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

// Without "-rememberuser" the credentials are for this run alone: read back while it lasts,
// but in no file and no keyring at any moment, so a crash cannot leave them; a user remembered
// before stays remembered. With it they are stored, as a login with Remember me stores them.
struct UserCase {
    std::vector<std::string> arguments;
    bool stored;
};
class UserOptions : public Options, public testing::WithParamInterface<UserCase> {};
TEST_P(UserOptions, AreStoredOnlyWhenRememberUserAsks)
{
    global->setUserName("bob");
    global->setPassword("bobs-secret");
    global->setRememberUser(true);
    global->setNoAudioWarning(true); // absent options do not touch their settings
    ASSERT_TRUE(global->save());
    auto fileHolds = [&](const std::string& text) {
        QFile file(globalFile());
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(QByteArray::fromStdString(text));
    };
    const bool stored = GetParam().stored;
    {
        auto options = parse(GetParam().arguments);
        EXPECT_EQ(options->oneTimeLogin(), !stored);
        EXPECT_EQ(global->getUserName(), "alice");
        EXPECT_EQ(global->getPassword(), "s3cr/t");
        EXPECT_TRUE(global->getRememberUser());
        EXPECT_EQ(keyring->contents()["password"], stored ? "s3cr/t" : "bobs-secret");
        EXPECT_EQ(fileHolds(scrambleCredential("alice")), stored);
        EXPECT_TRUE(fileHolds(stored ? scrambleCredential("alice") : scrambleCredential("bob")));
        EXPECT_FALSE(fileHolds("s3cr/t"));
    }
    EXPECT_EQ(global->getUserName(), "bob");
    EXPECT_EQ(global->getPassword(), "bobs-secret");
    EXPECT_TRUE(global->getRememberUser());
    EXPECT_TRUE(global->getNoAudioWarning());
}
INSTANTIATE_TEST_SUITE_P(Table, UserOptions,
                         testing::Values(UserCase{{"-username=alice", "-password=s3cr/t"}, false},
                                         UserCase{{"-username=alice", "-password=s3cr/t", "-rememberuser=false"}, false},
                                         UserCase{{"-username=alice", "-password=s3cr/t", "-rememberuser"}, true}));

// A one-time user name alone reads no password remembered for another user.
TEST_F(Options, AOneTimeUserNameAloneHasNoPassword)
{
    global->setUserName("bob");
    global->setPassword("bobs-secret");
    global->setRememberUser(true);
    auto options = parse({"-username=alice"});
    EXPECT_TRUE(options->oneTimeLogin());
    EXPECT_EQ(global->getUserName(), "alice");
    EXPECT_EQ(global->getPassword(), "");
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
