// The message ring's timeline, the chat line's keys and history, and the console commands.
#include "audio/engine_sound.h"
#include "bike/physics_world.h"
#include "config_fixture.h"
#include "net/client.h"
#include "platform/input.h"
#include "race/session.h"
#include "render/texture.h"
#include "shell/main_loop.h"
#include "track/track.h"
#include "track/track_load.h"

#include <cmath>
#include <sys/stat.h>

// Each test starts from the config fixture with no leftover messages, chat text or history,
// console hooks, network connection or racers, and with racer 0 viewed, so replies and history
// slots belong to that test alone.
class ConsoleTest : public ConfigTest {
  protected:
    void SetUp() override {
        ConfigTest::SetUp();
        clear_messages();
        clear_chat();
        g_console_hooks = ConsoleHooks();
        net_reset_connection();
        clear_racer_slots();
        g_session.viewed_racer = 0;
    }
    // Racers are cleared before the base teardown, the reverse of the order in which the setup
    // builds on it.
    void TearDown() override {
        clear_racer_slots();
        ConfigTest::TearDown();
    }
    // A name the input table does not know fails the test and yields code 0, so the key press that
    // follows does nothing useful.
    static uint32_t key(const char *name) {
        uint32_t code = 0;
        EXPECT_TRUE(input_code_for_name(name, &code)) << name;
        return code;
    }
    static void type(const char *text) {
        // The cast keeps bytes above 127 from turning into negative key codes.
        for (const char *p = text; *p; p++) chat_key((unsigned char)*p);
    }
    // Types a line and presses Enter; returns what stays in the field.
    static std::string enter(const char *text) {
        // Emptied first, so text left in the field by an earlier call cannot prefix the typed
        // line.
        text_field_set(&g_chat.field, "");
        type(text);
        chat_key(key("enter"));
        return g_chat.field.text;
    }
    // Slot 0 is the newest message; an empty ring gives null, mapped to "" so a case can expect
    // "no reply".
    static std::string newest() { return message_line(0) ? message_line(0) : ""; }
    // A session on the proving ground with the local rider in slot 0, viewed.
    static void start_session(const char *track = "proving") {
        install_engine_sound_hooks();
        ASSERT_TRUE(physics_world_create());
        clear_racer_slots();
        // Slot 0 is filled in the lineup before the reset, so the session builds a bike there, as
        // the assertion below checks.
        g_session.lineup[0] = 1;
        ASSERT_TRUE(reset_session(track, 0, 0, 5, 0));
        g_session.viewed_racer = 0;
        ASSERT_NE(g_session.bike[0], nullptr);
    }
};

TEST_F(ConsoleTest, VisibleLinesFollowTheirTimeline) {
    advance_message_timer(100);
    post_message("one");
    EXPECT_EQ(g_messages.visible, 1);
    // The single line posted at 100 s is held for 2 s: still shown at 101.9, gone at 102.1.
    advance_message_timer(101.9);
    EXPECT_EQ(g_messages.visible, 1);
    advance_message_timer(102.1);
    EXPECT_EQ(g_messages.visible, 0);
    // Six posts: five visible, held 2 s after the last, then one goes every 5 s.
    for (int i = 0; i < 6; i++) post_message("line %d", i);
    EXPECT_EQ(g_messages.visible, 5);
    // The six posts happen at 102.1, so the hold ends near 104.1 and one line goes about every 5 s
    // after that; each pair of times probes just before and just after a drop.
    const double steps[][2] = {{103.9, 5}, {104.2, 4}, {109.1, 4}, {109.3, 3},
                               {114.4, 2}, {119.5, 1}, {124.6, 0}, {200, 0}};
    for (const auto &s : steps) {
        advance_message_timer(s[0]);
        EXPECT_EQ(g_messages.visible, (int)s[1]) << s[0];
    }
    // A post while five are visible keeps five and renews the hold.
    for (int i = 0; i < 5; i++) post_message("again %d", i);
    // Posting "sixth" at 201.5 restarts the hold, so the first drop moves to about 203.5 and falls
    // between the two probes.
    advance_message_timer(201.5);
    post_message("sixth");
    EXPECT_EQ(g_messages.visible, 5);
    advance_message_timer(203.4);
    EXPECT_EQ(g_messages.visible, 5);
    advance_message_timer(203.6);
    EXPECT_EQ(g_messages.visible, 4);
}

TEST_F(ConsoleTest, RingWrapsAfterAThousandAndTheLogKeepsWholeLines) {
    for (int i = 0; i < 1001; i++) post_message("message %d", i);
    // With 1001 posts in a ring of 1000 the write index wraps to 1, the oldest reachable line is
    // "message 1" at age 999, and age 1000 lies outside the ring.
    EXPECT_EQ(g_messages.next, 1);
    EXPECT_EQ(newest(), "message 1000");
    EXPECT_STREQ(message_line(999), "message 1");
    EXPECT_EQ(message_line(1000), nullptr);
    std::string big(300, 'w');
    big[299] = 'Z';
    post_message("%s", big.c_str());
    // The ring cuts the line to 127 characters while the log keeps all 300, as the trailing 'Z'
    // shows.
    EXPECT_EQ(newest(), big.substr(0, 127));
    EXPECT_NE(log_text().find(big + "\n"), std::string::npos);
    post_message("ends in a line feed\n");
    EXPECT_EQ(newest(), "ends in a line feed");
    // A trailing line feed is dropped before storing, so the log never doubles it.
    EXPECT_EQ(log_text().find("ends in a line feed\n\n"), std::string::npos);
}

// Line -> reply, setting and whether the field was cleared.
TEST_F(ConsoleTest, CommandsReplySetAndClearOrKeepTheLine) {
    struct Case {
        const char *line;
        const char *reply; // the newest message afterwards ("" for none)
        int cleared;       // the command completed
    };
    const Case cases[] = {
        {"/fov 300", "fov set", 1},
        {"/fov abc", "Usage: fov <degrees>", 1},
        {"/fov", "Usage: fov <degrees>", 1},
        {"/fov nan", "Usage: fov <degrees>", 1},
        {"/fov 1e999", "Usage: fov <degrees>", 1},
        {"/fovx 90", "", 0},
        {"/fov90", "", 0},
        {"/FOV 90", "", 0},
        {"/savetrackinfo x", "", 0},
        {"/savetrackinfo", "", 1}, // no track: nothing happens, the command ran
        {"/togglespy", "Spy mode ON", 1},
        {"\\togglespy", "Spy mode OFF", 1},
        {"/bbopt 12", "Billboard optimization window is now 12", 1},
        {"/bbopt x", "Billboard optimization window is now 12", 1},
        {"/forcereload", "Track will be reloaded on next restart", 1},
        {"/forcereload now", "", 0},
        {"/namedemo best run", "Not currently recording a demo", 1},
        {"/camangle 10 20", "", 0}, // no viewed bike
        {"/pipe 1 2 3", "", 0},
        {"/randdump", "Build unknown", 1},
        {"/", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Messages are cleared per case so the newest line can only be this command's reply.
        clear_messages();
        std::string left = enter(c.line);
        EXPECT_EQ(newest(), c.reply);
        EXPECT_EQ(left, c.cleared ? "" : c.line);
        // Slot 1 holds the latest history entry; it matches the line exactly when the command
        // completed.
        EXPECT_EQ(std::string(g_chat.history[1]) == c.line, c.cleared != 0);
        EXPECT_EQ(g_chat.browse, 0);
    }
    // "/fov 300" replied "fov set" yet left 170, so the value was clamped; the failing forms
    // changed nothing.
    EXPECT_EQ(g_settings.fov, 170); // only "/fov 300" set it
    EXPECT_EQ(g_settings.billboard_optimize_lookahead, 12);
    EXPECT_EQ(g_settings.spy, 0);
    EXPECT_EQ(g_session.reload_track, 1);
    enter("/fov 90");
    EXPECT_EQ(g_settings.fov, 90);
    // The change reaches the config text in the six-decimal number format.
    EXPECT_NE(config_text().find("\nfov=90.000000\n"), std::string::npos);
}

TEST_F(ConsoleTest, FpsHistogramIsPostedAndCleared) {
    for (int k = 0; k < 8; k++) g_frame_clock.histogram[k] = (unsigned)(k * 3);
    enter("/fpshist anything");
    // Bucket k is labelled 2^(7-k): bucket 0 holds 0 and reads "128=0", bucket 7 holds 21 and
    // reads "1=21".
    EXPECT_EQ(newest(), "128=0 64=3 32=6 16=9 8=12 4=15 2=18 1=21 ");
    for (int k = 0; k < 8; k++) EXPECT_EQ(g_frame_clock.histogram[k], 0u);
    g_frame_stats.shader_changes_max = 9;
    enter("/renderstats");
    EXPECT_EQ(g_settings.draw_render_stats, 1);
    EXPECT_EQ(g_frame_stats.shader_changes_max, 0);
}

TEST_F(ConsoleTest, ChatIsRefusedOfflineAndForSpam) {
    // "hello" at 0.5 s is not spam because no earlier chat counts; it is refused offline, yet the
    // field is cleared and the line enters history.
    advance_message_timer(0.5); // the run's first 2 s: the last chat is "never"
    EXPECT_EQ(enter("hello"), "");
    EXPECT_EQ(newest(), "Not connected to server");
    EXPECT_STREQ(g_chat.history[1], "hello");
    advance_message_timer(1.5);
    // One second after "hello" the line is refused as spam, so it stays in the field and history
    // is unchanged; at 2.6 s, 2.1 s later, it is accepted again.
    EXPECT_EQ(enter("again"), "again");
    EXPECT_EQ(newest(), "No one likes a spammer");
    EXPECT_STREQ(g_chat.history[1], "hello");
    advance_message_timer(2.6);
    EXPECT_EQ(enter("later"), "");
    EXPECT_EQ(newest(), "Not connected to server");
    // Connected, the line goes out and nothing is posted.
    g_net.connected = 1;
    advance_message_timer(5);
    clear_messages();
    advance_message_timer(5);
    EXPECT_EQ(enter("online"), "");
    // The ring was emptied just before, so a null newest line shows that sending posted nothing.
    EXPECT_EQ(message_line(0), nullptr);
    EXPECT_STREQ(g_chat.history[1], "online");
}

TEST_F(ConsoleTest, HistoryBrowsesAndKeepsTheEditedLine) {
    enter("/bbopt 1");
    enter("/bbopt 2");
    text_field_set(&g_chat.field, "");
    type("draft");
    // Up steps from the newest entry to older ones and stops at the oldest, repeating it.
    const char *expect[] = {"/bbopt 2", "/bbopt 1", "/bbopt 1"};
    for (const char *e : expect) {
        chat_key(key("up"));
        EXPECT_STREQ(g_chat.field.text, e);
    }
    // Down walks back and ends on the unsent "draft", staying there on a further press.
    chat_key(key("down"));
    EXPECT_STREQ(g_chat.field.text, "/bbopt 2");
    chat_key(key("down"));
    EXPECT_STREQ(g_chat.field.text, "draft");
    chat_key(key("down"));
    EXPECT_STREQ(g_chat.field.text, "draft");
    // At most 100 entries: the oldest fall off.
    for (int i = 0; i < 120; i++) {
        char line[32];
        snprintf(line, sizeof line, "/bbopt %d", i);
        enter(line);
    }
    EXPECT_EQ(g_chat.history_count, CHAT_HISTORY);
    EXPECT_STREQ(g_chat.history[1], "/bbopt 119");
    // After 120 more lines, slots 1 to 99 hold the newest ones, 119 down to 21.
    EXPECT_STREQ(g_chat.history[99], "/bbopt 21");
    // Page up and down scroll the log view within its range.
    for (int i = 0; i < 1000; i++) chat_key(key("page up"));
    // Page up is clamped at MESSAGE_SCROLL_MAX however often it is pressed.
    EXPECT_EQ(g_messages.scroll, MESSAGE_SCROLL_MAX);
    chat_key(key("page down"));
    EXPECT_EQ(g_messages.scroll, MESSAGE_SCROLL_MAX - 1);
}

TEST_F(ConsoleTest, TheChatKeysOwnCharacterIsDropped) {
    chat_open();
    type("tt");
    // The first 't' after opening is taken as the chat key's own character and dropped; the second
    // is kept.
    EXPECT_STREQ(g_chat.field.text, "t");
    chat_open();
    text_field_set(&g_chat.field, "");
    type("hi");
    EXPECT_STREQ(g_chat.field.text, "hi");
}

TEST_F(ConsoleTest, TextFieldKeepsItsLimitAndCursor) {
    TextField f;
    text_field_init(&f, "> ", 5);
    for (const char *p = "abcdefg"; *p; p++) text_field_key(&f, (unsigned char)*p);
    // The limit of 5 keeps "abcde" and drops "fg".
    EXPECT_STREQ(f.text, "abcde");
    text_field_key(&f, key("left"));
    // After one step left the cursor sits before 'e', so code 8 removes the 'd' before it.
    text_field_key(&f, 8);
    EXPECT_STREQ(f.text, "abce");
    text_field_key(&f, key("home"));
    // At home, 127 removes the character under the cursor, the 'a'.
    text_field_key(&f, 127);
    EXPECT_STREQ(f.text, "bce");
    f.cursor = 400; // whatever a caller left, the next edit stays inside the text
    text_field_key(&f, 'x');
    EXPECT_STREQ(f.text, "bcex");
    f.text[2] = 0;
    f.cursor = 4;
    // The text is now "bc" with the cursor at 4, past its end; the backspace works from the end
    // and removes 'c'.
    text_field_key(&f, 8);
    EXPECT_STREQ(f.text, "b");
    // Codes 13 and 9 return 0 from the field.
    EXPECT_EQ(text_field_key(&f, 13), 0);
    EXPECT_EQ(text_field_key(&f, 9), 0);
}

TEST_F(ConsoleTest, PipeAndCamangleWorkOnTheViewedBike) {
    start_session();
    float yaw = 0, pitch = 0;
    // The lambda captures nothing, so it reaches the test's locals through static pointers.
    static float *s_yaw, *s_pitch;
    s_yaw = &yaw;
    s_pitch = &pitch;
    g_console_hooks.aim_camera = [](float y, float p) { *s_yaw = y, *s_pitch = p; };
    EXPECT_EQ(enter("/camangle 90 45"), "");
    EXPECT_EQ(newest(), "Camera aimed");
    // Degrees are turned into radians: 90 gives pi/2 and 45 gives pi/4.
    EXPECT_FLOAT_EQ(yaw, (float)(M_PI / 2));
    EXPECT_FLOAT_EQ(pitch, (float)(M_PI / 4));
    for (const char *bad : {"/camangle 90", "/camangle", "/camangle 1e999 0"}) {
        EXPECT_EQ(enter(bad), "") << bad;
        EXPECT_EQ(newest(), "Usage: camangle <yaw> <pitch>") << bad;
    }
    EngineVoice *ev = racer_engine_voice(0);
    ASSERT_NE(ev, nullptr);
    // Out-of-range, missing or extra arguments still update the pipe, but every tap keeps a delay
    // within 1 to 32767 and a finite gain.
    for (const char *line : {"/pipe -5", "/pipe 1e9", "/pipe", "/pipe 3 1 0.5 2 9"}) {
        clear_messages();
        EXPECT_EQ(enter(line), "") << line;
        EXPECT_EQ(newest(), "Pipe updated") << line;
        for (const PipeTap &t : ev->def.taps) {
            EXPECT_GE(t.delay, 1) << line;
            EXPECT_LE(t.delay, 32767) << line;
            EXPECT_TRUE(std::isfinite(t.gain)) << line;
        }
    }
    // 1e999 overflows to infinity, which is refused with the usage line.
    enter("/pipe 1e999");
    EXPECT_EQ(newest(), "Usage: pipe <length> <second length> <gain> <first tap> <last tap>");
    free_racers();
    physics_world_destroy();
}

TEST_F(ConsoleTest, SaveTrackInfoWritesTheTrackRecord) {
    start_session("rabbithill");
    EXPECT_EQ(enter("/savetrackinfo"), "");
    EXPECT_EQ(newest(), "Track info saved to rabbithill.trackinfo");
    char hex[41];
    track_digest_hex(&g_track, hex);
    EXPECT_NE(std::string(hex), std::string(40, '0'));
    char want[512];
    snprintf(want, sizeof want, "dir=rabbithill\nlongname=%s\nfirstlap=%d\nnormallap=%d\nhash=%s\n",
             g_track.title, g_track.timing.first_count, g_track.timing.normal_count, hex);
    EXPECT_EQ(slurp(home_ + "/Skarvex/rabbithill.trackinfo"), want);
    EXPECT_GT(g_track.timing.first_count, 0);
    // A file that cannot be written is told, and the old one stays.
    std::string blocker = home_ + "/Skarvex/rabbithill.trackinfo.~new~";
    ASSERT_EQ(mkdir(blocker.c_str(), 0777), 0);
    EXPECT_EQ(enter("/savetrackinfo"), "");
    EXPECT_EQ(newest(), "Can't save track info to rabbithill.trackinfo");
    EXPECT_EQ(slurp(home_ + "/Skarvex/rabbithill.trackinfo"), want);
    rmdir(blocker.c_str());
    free_racers();
    physics_world_destroy();
}
