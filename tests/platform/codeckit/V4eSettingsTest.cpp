#include "platform/codeckit/v4e.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

v4e_settings_t defaults()
{
    v4e_settings_t s{};
    s.size = V4E_SETTINGS_SIZE;
    EXPECT_EQ(v4e_default_settings(&s), V4E_OK);
    return s;
}

int32_t get(const v4e_settings_t& s, const char* key)
{
    int32_t v = -12345;
    EXPECT_EQ(v4e_get_setting(&s, key, &v), V4E_OK) << key;
    return v;
}

class ConfigFile : public ::testing::Test {
protected:
    std::string path = std::string("/tmp/v4e_settings_test_") + std::to_string(getpid()) + ".cfg";
    void write(const std::string& text)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    void TearDown() override { std::remove(path.c_str()); }
};

} // namespace

TEST(V4eSettings, DefaultsNeedTheRecordSize)
{
    v4e_settings_t s{};
    s.size = 1000;
    s.rc.kbps = 77;
    EXPECT_EQ(v4e_default_settings(&s), V4E_ERR_VERSION);
    EXPECT_EQ(s.rc.kbps, 77) << "a record of another version is not touched";
    const v4e_settings_t d = defaults();
    EXPECT_EQ(d.size, 1984);
    EXPECT_EQ(d.gop.idr_period, 1);
    EXPECT_EQ(d.gop.bframes, 0);
}

TEST(V4eSettings, KeysReachEveryFieldTheyName)
{
    v4e_settings_t s = defaults();
    EXPECT_EQ(v4e_set_setting(&s, "svc.layer[5].level_idc", 42), V4E_OK);
    EXPECT_EQ(s.svc.layer[5].level_idc, 42);
    EXPECT_EQ(v4e_set_setting(&s, "svc.layer[0].speed.p", 3), V4E_OK);
    EXPECT_EQ(s.svc.layer[0].speed.p, 3);
    EXPECT_EQ(v4e_set_setting(&s, "gop.num_units", 1001), V4E_OK);
    EXPECT_EQ(s.gop.num_units, 1001);
    EXPECT_EQ(v4e_set_setting(&s, "input.colorspace", 0), V4E_OK);
    for (const char* bad : {"svc.layer[6].kbps", "svc.layer[a].kbps", "svc.layer[0]", "rc", "rc.kbps ",
                            "size", "reserved", ""})
        EXPECT_EQ(v4e_set_setting(&s, bad, 1), V4E_ERR_PARAM) << '"' << bad << '"';
}

TEST_F(ConfigFile, AppliesKeyValueLinesOverTheRecord)
{
    write("# level file\n"
          "rc.kbps = 1200\n"
          "  rc.max_kbps=1560   # peak\n"
          "\n"
          "profile_idc\t=\t77\r\n"
          "svc.layer[1].frame_width = 640\n"
          "level_idc = -1");
    v4e_settings_t s = defaults();
    v4e_config_report_t report;
    ASSERT_EQ(v4e_read_config_file(path.c_str(), &s, &report), V4E_OK);
    EXPECT_EQ(report.bad_lines, 0);
    EXPECT_EQ(get(s, "rc.kbps"), 1200);
    EXPECT_EQ(get(s, "rc.max_kbps"), 1560);
    EXPECT_EQ(get(s, "profile_idc"), 77);
    EXPECT_EQ(get(s, "svc.layer[1].frame_width"), 640);
    EXPECT_EQ(get(s, "level_idc"), -1);
    EXPECT_EQ(get(s, "gop.keyframes"), defaults().gop.keyframes) << "keys not in the file keep their value";
}

TEST_F(ConfigFile, SkipsAndReportsLinesItCannotUse)
{
    write("rc.kbps = 900\n"
          "rc.qp_min 12\n"            // no '='
          "no.such.key = 4\n"
          "rc.qp_max = 4x\n"
          "gop.keyframes = 99999999999\n"
          "gop.bframes = 0\n");
    v4e_settings_t s = defaults();
    const int32_t qpMax = s.rc.qp_max;
    v4e_config_report_t report;
    ASSERT_EQ(v4e_read_config_file(path.c_str(), &s, &report), V4E_OK);
    EXPECT_EQ(report.bad_lines, 4);
    EXPECT_EQ(report.first_bad_line, 2);
    EXPECT_STREQ(report.first_bad_text, "rc.qp_min 12");
    EXPECT_EQ(s.rc.kbps, 900);
    EXPECT_EQ(s.rc.qp_max, qpMax);
}

TEST_F(ConfigFile, MissingFileLeavesTheRecordAlone)
{
    v4e_settings_t s = defaults();
    s.rc.kbps = 321;
    EXPECT_EQ(v4e_read_config_file("/nonexistent/v4enc_x.cfg", &s, nullptr), V4E_ERR_FILE);
    EXPECT_EQ(s.rc.kbps, 321);
}

TEST_F(ConfigFile, LaterFilesOverrideEarlierOnes)
{
    v4e_settings_t s = defaults();
    write("rc.kbps = 800\nrc.max_kbps = 1000\n");
    ASSERT_EQ(v4e_read_config_file(path.c_str(), &s, nullptr), V4E_OK);
    write("rc.kbps = 1500\n");
    ASSERT_EQ(v4e_read_config_file(path.c_str(), &s, nullptr), V4E_OK);
    EXPECT_EQ(s.rc.kbps, 1500);
    EXPECT_EQ(s.rc.max_kbps, 1000);
}
