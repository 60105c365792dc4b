#include "app/CommandLineOptions.h"

#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"
#include "core/text/CredentialScrambler.h"
#include "os/Keyring.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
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

namespace {

// Arguments as main gets them: the strings of one block, each ended by its NUL, as the process's
// /proc/PID/cmdline shows them.
struct ArgumentBlock {
    explicit ArgumentBlock(const std::vector<std::string>& args)
    {
        for (const std::string& arg : args)
            block.append(arg).push_back('\0');
        for (std::size_t at = 0; at < block.size(); at += std::strlen(block.data() + at) + 1)
            pointers.push_back(block.data() + at);
    }
    int argc() const { return static_cast<int>(pointers.size()); }
    std::string block;
    std::vector<char*> pointers;
};

// A standard input that holds the text.
struct Input {
    explicit Input(std::string given)
        : text(std::move(given)),
          file(text.empty() ? std::fopen("/dev/null", "r") : fmemopen(text.data(), text.size(), "r"))
    {
    }
    ~Input() { std::fclose(file); }
    std::string text;
    std::FILE* file;
};

} // namespace

// "-password=" is taken and its value leaves the arguments at once (every one that is given;
// the first one's value counts, as for every option), letter case aside; the rest stays.
TEST(CommandLinePassword, TheValueIsTakenAndWipedFromTheArguments)
{
    ArgumentBlock args({"strevix", "-username=alice", "-PASSWORD=s3cr/t", "-channel=c", "-password=other"});
    Input none("");
    const CommandLinePassword taken = takeCommandLinePassword(args.argc(), args.pointers.data(), none.file);
    EXPECT_TRUE(taken.given);
    EXPECT_EQ(taken.value, "s3cr/t");
    EXPECT_TRUE(taken.problem.empty());
    EXPECT_EQ(args.block.find("s3cr/t"), std::string::npos);
    EXPECT_EQ(args.block.find("other"), std::string::npos);
    EXPECT_EQ(std::string(args.pointers[1]), "-username=alice");
    EXPECT_EQ(std::string(args.pointers[2]), "-PASSWORD=");
    EXPECT_EQ(std::string(args.pointers[3]), "-channel=c");
    EXPECT_EQ(std::string(args.pointers[4]), "-password=");
    // The block keeps its size: the wiped bytes are NULs.
    EXPECT_EQ(args.block.size(), std::string("strevix -username=alice -PASSWORD=s3cr/t -channel=c -password=other ").size());

    ArgumentBlock without({"strevix", "-username=alice"});
    EXPECT_FALSE(takeCommandLinePassword(without.argc(), without.pointers.data(), none.file).given);
}

struct StdinCase {
    const char* input;
    const char* password;
    bool problem;
};
class PasswordFromStdin : public testing::TestWithParam<StdinCase> {};

// "-password-stdin": the first line of the standard input, also over a "-password=" given.
TEST_P(PasswordFromStdin, IsTheFirstLine)
{
    ArgumentBlock args({"strevix", "-username=alice", "-password=on-the-line", "-Password-Stdin"});
    Input input(GetParam().input);
    const CommandLinePassword taken = takeCommandLinePassword(args.argc(), args.pointers.data(), input.file);
    EXPECT_TRUE(taken.given);
    EXPECT_EQ(taken.value, GetParam().password);
    EXPECT_EQ(!taken.problem.empty(), GetParam().problem) << taken.problem;
    EXPECT_EQ(args.block.find("on-the-line"), std::string::npos);
}
INSTANTIATE_TEST_SUITE_P(Table, PasswordFromStdin,
                         testing::Values(StdinCase{"s3cr et\nnext line\n", "s3cr et", false},
                                         StdinCase{"s3cret\r\n", "s3cret", false},
                                         StdinCase{"no line end", "no line end", false},
                                         StdinCase{"\nsecond", "", true}, StdinCase{"", "", true}));

TEST(CommandLinePassword, ALineTooLongIsNoPassword)
{
    ArgumentBlock args({"strevix", "-password-stdin"});
    Input input(std::string(5000, 'x') + "\n");
    const CommandLinePassword taken = takeCommandLinePassword(args.argc(), args.pointers.data(), input.file);
    EXPECT_TRUE(taken.given);
    EXPECT_TRUE(taken.value.empty());
    EXPECT_FALSE(taken.problem.empty());
}

// The options take the password handed over, not the wiped argument.
TEST_F(Options, ThePasswordTakenIsTheOneLoggedInWith)
{
    CommandLinePassword taken;
    taken.given = true;
    taken.value = "from-stdin";
    storage = {"strevix", "-username=alice", "-password="};
    pointers.clear();
    for (auto& arg : storage)
        pointers.push_back(arg.data());
    CommandLineOptions options(static_cast<int>(pointers.size()), pointers.data(), root.get(), taken);
    EXPECT_TRUE(options.oneTimeLogin());
    EXPECT_EQ(global->getUserName(), "alice");
    EXPECT_EQ(global->getPassword(), "from-stdin");
}

TEST(CommandLineHelp, NamesTheWayThatKeepsThePasswordOffTheCommandLine)
{
    ArgumentBlock help({"strevix", "-Quality=2", "--help"});
    EXPECT_TRUE(asksForHelp(help.argc(), help.pointers.data()));
    ArgumentBlock none({"strevix", "-Quality=2"});
    EXPECT_FALSE(asksForHelp(none.argc(), none.pointers.data()));
    const std::string text = commandLineHelp();
    for (const char* option : {"-username=", "-password-stdin", "-password=", "-rememberuser=", "-channel=", "-Quality=",
                               "-disablenoaudiowarning", "-autogolive"})
        EXPECT_NE(text.find(option), std::string::npos) << option;
}
