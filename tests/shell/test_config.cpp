// The settings table and "config": the default file, reading rules and their log lines,
// and the safe rewrite.
#include "bike/bike_setup.h"
#include "config_fixture.h"
#include "platform/binding.h"

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

static const Binding &binding(const char *key) {
    const SettingRecord *r = find_setting(key);
    EXPECT_NE(r, nullptr) << key;
    return *(const Binding *)r->value;
}

// The default file is a contract: every key once, in order, in these formats.
TEST_F(ConfigTest, DefaultFileEqualsTheCheckedInCopyAndRoundTrips) {
    std::string first = config_text();
    EXPECT_EQ(first, slurp(SK_SOURCE_DIR "/tests/shell/data/default_config"));
    // Without a file every value stays as it is.
    remove(config_path().c_str());
    g_settings.laps = 2;
    EXPECT_FALSE(read_config());
    EXPECT_EQ(g_settings.laps, 2);
    g_settings.laps = 5;
    ASSERT_TRUE(write_config());
    EXPECT_EQ(slurp(config_path()), first);
    settings_defaults();
    g_settings.laps = 1; // anything the file must bring back
    ASSERT_TRUE(read_config());
    EXPECT_EQ(config_text(), first);
    // Every key of the table is written once, in the table's order.
    int n;
    const SettingRecord *t = settings_table(&n);
    std::istringstream lines(first);
    std::string line;
    int i = 0;
    while (std::getline(lines, line)) {
        ASSERT_LT(i, n);
        EXPECT_EQ(line.substr(0, line.find('=')), t[i].key);
        i++;
    }
    EXPECT_EQ(i, n);
}

// Lookups by key find each row of the table, and nothing for a key that is only close to
// one (a prefix, a longer word, another case) or sorts before or after all of them.
TEST_F(ConfigTest, EveryKeyFindsItsOwnRowAndNearMissesFindNone) {
    int n;
    const SettingRecord *t = settings_table(&n);
    ASSERT_GT(n, 100);
    for (int i = 0; i < n; i++) EXPECT_EQ(find_setting(t[i].key), &t[i]) << t[i].key;
    for (const char *key : {"", "xre", "xresx", "XRES", "slot", "slot40", " laps", "aaaa", "zzzz"})
        EXPECT_EQ(find_setting(key), nullptr) << key;
}

TEST_F(ConfigTest, EditedSettingsSurviveWriteReadWrite) {
    read_text("laps=12\nskill=Expert\nname=Speedy Gonzo\nfov=90.5\nslot05=Robot (4 stroke)\n"
              "throttle_key=(-0.0625,-0.9375)pad-left-y\nserver_name_hist03=example.org\n"
              "stability=30\nleveling=3\nvideo_mode=Windowed\nxres=1024\nyres=700\n");
    std::string once = config_text();
    startup_defaults();
    read_text(once);
    EXPECT_EQ(config_text(), once);
    EXPECT_EQ(g_settings.laps, 12);
    EXPECT_EQ(g_settings.leveling, 3);
    EXPECT_EQ(g_settings.slots[5], 4);
    EXPECT_EQ(g_settings.xres, 1024);
}

// Line -> the value kept and the log line naming it.
TEST_F(ConfigTest, LinesGiveValuesAndLogLines) {
    struct Case {
        std::string text;  // the file
        const char *key;   // the setting looked at
        std::string value; // its written form afterwards
        const char *log;   // a piece of the log, or "" for none
    };
    const std::string long_name(80, 'n');
    // The tail past 1023 characters would read as a line of its own.
    const std::string long_line = "name=" + std::string(1018, 'a') + "laps=3";
    const Case cases[] = {
        {"laps=75\n", "laps", "50.000000",
         "config line 1: laps=75: out of range, clamped to 50.000000"},
        {"laps=abc\n", "laps", "5.000000", "laps=abc: not a finite number, kept 5.000000"},
        {"laps=nan\n", "laps", "5.000000", "laps=nan: not a finite number"},
        {"laps=1e999\n", "laps", "5.000000", "laps=1e999: not a finite number"},
        {"laps=7\r\n", "laps", "7.000000", ""},
        {"skill=expert\n", "skill", "Novice", "skill=expert: not one of the choices, kept Novice"},
        {"name=" + long_name + "\n", "name", long_name.substr(0, 63), "too long, cut to"},
        {"garbage\nlaps=9\n", "laps", "9.000000", "config line 1: \"garbage\" has no \"=\""},
        {"unknown_key=1\n", "laps", "5.000000", "unknown_key=1: unknown key, ignored"},
        {"name=" + std::string(2000, 'b') + "\n", "name", std::string(63, 'b'),
         "longer than 1023 characters, the last 982 dropped"},
        {long_line, "laps", "5.000000", "longer than 1023 characters"},
        {"xres=0\n", "yres", "0", "xres=0: window size rule gives 0x0"},
        {"xres=-5\n", "xres", "0", "window size rule"},
        {"throttle_key=(0.5,0.5)q\n", "throttle_key", "(k)x", "not a usable binding, kept (k)x"},
        {"throttle_key=(0.1,0.9)\n", "throttle_key", "(k)x", "not a usable binding"},
        {"throttle_key=(k)q\n", "throttle_key", "(k)q", ""},
        {"throttle_key=q\n", "throttle_key", "(k)q", ""},
        {"throttle_key=(-0.0625,-0.9375)pad-left-y\n", "throttle_key",
         "(-0.062500,-0.937500)pad-left-y", ""},
        {"use_fbo=Yes\n", "render_texture", "Hardware/Direct", ""},
        {"use_fbo=No\n", "render_texture", "Hardware/Copy", ""},
        {"ground_texture_distance=4\n", "ground_texture_detail", "4.000000", ""},
        {"bike=crf250\n", "bike", "crf250(2008)", ""},
        {"bike=CRF250\n", "bike", "450sxf(2011)", "not one of the choices"},
        {"server_name_hist00=" + std::string(127, 'h') + "\n", "server_name_hist00", "",
         "longer than 126 characters"},
        {"server_name=a.b\n", "server_name", "a.b", ""},
        {"billboard_optimize_lookahead=12x\n", "billboard_optimize_lookahead", "12", ""},
        {"spy=yes\n", "spy", "0", "spy=yes: not a number, kept 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        startup_defaults();
        start_log();
        read_text(c.text);
        std::string text = config_text();
        std::string want = std::string("\n") + c.key + "=" + c.value + "\n";
        EXPECT_NE(("\n" + text).find(want), std::string::npos) << want;
        std::string log = log_text();
        if (c.log[0])
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("config line"), std::string::npos) << log;
        // No line of the file ever leaves a value outside its record.
        int n;
        const SettingRecord *t = settings_table(&n);
        for (int i = 0; i < n; i++) {
            if (t[i].kind == SETTING_NUMBER) {
                double v = *(double *)t[i].value;
                EXPECT_TRUE(v >= t[i].min && v <= t[i].max) << t[i].key;
            }
        }
    }
}

TEST_F(ConfigTest, BindingsReadAsKeysOrInvertedAxes) {
    read_text("throttle_key=(-0.0625,-0.9375)pad-left-y\nfront_brake_key=(k)q\n"
              "rear_brake_key=q\n");
    const Binding &t = binding("throttle_key");
    EXPECT_STREQ(t.input.axis_name, "pad-left-y");
    EXPECT_EQ(t.input.key_name, nullptr);
    EXPECT_FLOAT_EQ(t.input.axis_min, -0.0625f);
    EXPECT_FLOAT_EQ(t.input.axis_max, -0.9375f);
    // Both forms bind the same key, to one interned name.
    EXPECT_STREQ(binding("front_brake_key").input.key_name, "q");
    EXPECT_EQ(binding("front_brake_key").input.key_name, binding("rear_brake_key").input.key_name);
    EXPECT_EQ(binding("front_brake_key").input.axis_name, nullptr);
}

TEST_F(ConfigTest, AnUnboundBindingIsLeftOutAndBackToItsDefaultNextStart) {
    read_text("throttle_key=\nthrottle_pad=(k)\n");
    EXPECT_EQ(binding("throttle_key").input.key_name, nullptr);
    std::string text = config_text();
    EXPECT_EQ(text.find("throttle_key="), std::string::npos);
    EXPECT_EQ(text.find("throttle_pad="), std::string::npos);
    EXPECT_NE(text.find("front_brake_key=(k)c\n"), std::string::npos);
    startup_defaults();
    read_text(text);
    EXPECT_STREQ(binding("throttle_key").input.key_name, "x");
    EXPECT_STREQ(binding("throttle_pad").input.axis_name, "pad-right-trigger");
    // The pad bindings follow the key bindings.
    EXPECT_LT(text.find("screenshot_key="), text.find("front_brake_pad="));
}

TEST_F(ConfigTest, StabilityPresetAppliesWhereItStands) {
    read_text("leveling=0\nstability=50\n");
    double preset = g_settings.leveling;
    EXPECT_NE(preset, 0);
    startup_defaults();
    read_text("stability=50\nleveling=0\n");
    EXPECT_EQ(g_settings.leveling, 0);
    EXPECT_EQ(g_settings.stability, 50);
    // The written order puts stability first, so the file keeps the later value.
    std::string text = config_text();
    EXPECT_LT(text.find("stability="), text.find("leveling="));
    startup_defaults();
    read_text(text);
    EXPECT_EQ(g_settings.leveling, 0);
    // A clamped stability is still set, and its preset applied.
    read_text("stability=250\n");
    EXPECT_EQ(g_settings.stability, 100);
    EXPECT_NE(g_settings.leveling, 0);
}

// A saved paint of another model survives the start: Bike Graphics follows the bike line.
// The paint chosen is the model's own file, not the one of the default bike of that name.
TEST_F(ConfigTest, BikeGraphicsAreRebuiltForTheBikeRead) {
    const PaintList &l = g_paint_lists[PAINT_BIKE_GRAPHICS];
    ASSERT_GT(l.names.size(), 1u);
    const std::string paint = l.names.back();
    EXPECT_NE(l.paths.back().find("450sxf-"), std::string::npos) << l.paths.back();
    read_text("bike=crf250\nbike_texture=" + paint + "\n");
    EXPECT_STREQ(settings_bike_name(), "crf250(2008)");
    ASSERT_LT(g_settings.bike_texture, (int)l.paths.size());
    EXPECT_EQ(l.names[g_settings.bike_texture], paint);
    EXPECT_NE(l.paths[g_settings.bike_texture].find("crf250-"), std::string::npos)
        << l.paths[g_settings.bike_texture];
    EXPECT_NE(config_text().find("bike_texture=" + paint + "\n"), std::string::npos);
}

TEST_F(ConfigTest, AWriteFailingAtAnyByteKeepsTheOldFile) {
    mkdir((home_ + "/Skarvex").c_str(), 0777);
    const std::string old = "laps=3\n";
    std::string text = config_text();
    for (long at : {0L, 1L, 17L, (long)text.size() / 2, (long)text.size() - 1}) {
        SCOPED_TRACE(at);
        spill(config_path(), old);
        start_log();
        g_config_fail_at_byte = at;
        EXPECT_FALSE(write_config());
        EXPECT_EQ(slurp(config_path()), old);
        EXPECT_NE(log_text().find("Can't write config"), std::string::npos);
        // No temporary is left beside it.
        for (const char *suffix : {".~new~", ".tmp"})
            EXPECT_NE(access((config_path() + suffix).c_str(), F_OK), 0) << suffix;
    }
    g_config_fail_at_byte = -1;
    EXPECT_TRUE(write_config());
    EXPECT_EQ(slurp(config_path()), text);
}

TEST_F(ConfigTest, GraphicsPresetsAndTheirText) {
    EXPECT_STREQ(graphics_preset_text(), "Current Settings: Compatibility");
    apply_graphics_preset(PRESET_HIGH_DETAIL);
    EXPECT_STREQ(graphics_preset_text(), "Current Settings: High Detail");
    apply_graphics_preset(PRESET_HIGH_FPS);
    EXPECT_STREQ(graphics_preset_text(), "Current Settings: High FPS");
    read_text("model_detail=26\n");
    EXPECT_STREQ(graphics_preset_text(), "Current Settings: Custom");
    apply_graphics_preset(PRESET_NORMAL);
    EXPECT_STREQ(graphics_preset_text(), "Current Settings: Normal");
    EXPECT_EQ(g_settings.ground_texture_dim, 2);
}

TEST_F(ConfigTest, BikeSetupCarriesTheSettings) {
    read_text("front_brake=Normal\nrear_brake=Antilock\nstop_wheelies=Front Only\n"
              "front_sprocket_adjustment=-2\nfork_preload_adjustment=70\n"
              "rider_mass_distribution=0.45\nroll_limit_angle=30\n");
    BikeSetup s;
    bike_setup_from_settings(&s);
    EXPECT_EQ(s.front_antilock, 0);
    EXPECT_EQ(s.rear_antilock, 1);
    EXPECT_EQ(s.stop_wheelies, 2);
    EXPECT_EQ(s.front_sprocket, -2);
    EXPECT_FLOAT_EQ(s.fork_preload, 70);
    EXPECT_FLOAT_EQ(s.rider_mass_distribution, 0.45f);
    EXPECT_FLOAT_EQ(s.roll_limit_angle_deg, 30);
}
