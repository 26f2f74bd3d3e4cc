// A game controller riding and driving the menus: SDL virtual pads plugged in and out
// during an offline race, the default pad bindings and the pad's menu keys.
#include "bike/bike.h"
#include "platform/input_sdl.h"
#include "shell/console.h"
#include "shell/track_list.h"
#include "shell_fixture.h"

#include <SDL.h>
#include <vector>

namespace {

// Each test gets a fresh SDL joystick subsystem with the game's SDL input open on it. Teardown
// unplugs any virtual pad still attached, then releases the bindings, so no device or binding
// lasts past its test.
class PadTest : public ShellTest {
  protected:
    // Null while no pad is attached. plug_in sets it, unplug clears it, and TearDown reads it to
    // decide whether to detach.
    SDL_Joystick *pad = nullptr; // the test's handle on its virtual pad
    void SetUp() override {
        ShellTest::SetUp();
        input_forget_devices();
        // Only the virtual pads (vendor and product 0) count: real ones are ignored.
        SDL_SetHint(SDL_HINT_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT, "0x0000/0x0000");
        // The hint is set before the subsystem starts, so it is already in force when devices are
        // first enumerated.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        ASSERT_TRUE(input_sdl_open());
        // Emptied here so that message_line(0) in a test shows only that test's own messages, such
        // as the "connected" line.
        clear_messages();
    }
    void TearDown() override {
        // The pad is unplugged first, because unplug still calls SDL joystick functions that need
        // the subsystem, which is shut down below.
        if (pad) unplug();
        release_bindings();
        input_sdl_close();
        input_forget_devices();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        input_clear_queue();
        ShellTest::TearDown();
    }
    // Describes a joystick of game controller type with one axis and one button for each standard
    // controller index. Both masks have every bit below the MAX set, so each index counts as
    // present.
    void plug_in() {
        SDL_VirtualJoystickDesc d;
        SDL_zero(d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        d.name = "Test Pad";
        // A device index, negative on failure. It is opened at once to get the handle the virtual
        // axis and button setters take.
        int index = SDL_JoystickAttachVirtualEx(&d);
        ASSERT_GE(index, 0) << SDL_GetError();
        pad = SDL_JoystickOpen(index);
        ASSERT_NE(pad, nullptr);
        // Starts the pad at rest: sticks centred, triggers released and buttons up.
        centre();
    }
    // Detaching takes a device index rather than a handle, so the index is found by matching
    // instance IDs. The handle is closed only after the device is detached.
    void unplug() {
        SDL_JoystickID id = SDL_JoystickInstanceID(pad);
        for (int i = 0; i < SDL_NumJoysticks(); i++)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        SDL_JoystickClose(pad);
        pad = nullptr;
    }
    void centre() {
        // Axes 0 to 3 are the two sticks in SDL's controller axis order. Zero is their centre.
        for (int a = 0; a < 4; a++) SDL_JoystickSetVirtualAxis(pad, a, 0);
        // Triggers at rest: SDL maps the joystick's whole range onto 0..32767.
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
        // Leaves every button released, so a case only holds the button it sets itself.
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; b++) SDL_JoystickSetVirtualButton(pad, b, 0);
    }
    // Runs one tick with the fake clock's time as both arguments, so no time passes between calls.
    static void tick() { run_tick(FakeClock::now, FakeClock::now); }
    // Returns 1 if any riding binding's keyboard or pad state, or any control value, is nonzero.
    // It is used after an unplug to check that nothing is left held.
    static int pressed_anywhere() {
        for (int i = 0; i < RIDING_BINDINGS; i++)
            if (g_controls.current[i] != 0 || g_controls.pad_current[i] != 0) return 1;
        for (float v : g_controls.value)
            if (v != 0) return 1;
        return 0;
    }
};

TEST_F(PadTest, PlugInMidRaceRidesUnplugPausesReplugResolves) {
    start_local_session();
    Bike *bike = g_session.bike[0];
    tick();
    plug_in();
    tick(); // the pad arrives and the bindings find it
    EXPECT_STREQ(message_line(0), "Controller TestPad connected");
    // Trigger fully in, stick hard left and B held, all from the one pad in a single tick.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, 1);
    tick();
    EXPECT_EQ(bike->throttle, 1.0f);
    EXPECT_EQ(bike->steer, -1.0f) << "left on the stick steers like the Left key";
    EXPECT_EQ(bike->sit, 1.0f);
    // The keyboard still works alongside.
    input_add_event(key("c"), 1, FakeClock::now);
    tick();
    EXPECT_EQ(bike->front_brake, 1.0f);
    // The brake key is released so it is not counted as held when pressed_anywhere runs after the
    // unplug.
    input_add_event(key("c"), 0, FakeClock::now);

    long long world_ticks = g_session.tick;
    unplug();
    // The first tick sees the removal. The check below lets the world advance by at most one tick
    // before the pause takes hold.
    tick();
    tick();
    EXPECT_EQ(g_game.paused, 1);
    EXPECT_STREQ(message_line(0), "Controller TestPad disconnected");
    EXPECT_FALSE(pressed_anywhere());
    EXPECT_LE(g_session.tick, world_ticks + 1);
    const Binding &throttle = g_settings.pad_bindings[BIND_THROTTLE];
    // The resolved axis is dropped but its name stays, and that name is how the check after the
    // replug finds the axis again.
    EXPECT_EQ(throttle.input.axis, nullptr);
    EXPECT_STREQ(throttle.input.axis_name, "pad-right-trigger") << "the binding keeps its text";

    plug_in();
    tick();
    EXPECT_NE(throttle.input.axis, nullptr);
    EXPECT_NE(g_settings.pad_bindings[BIND_DAB].input.key_code, 0u);
    // Pause while paused resumes. The throttle pressed in the same tick must reach the bike at
    // once.
    input_add_event(key("pause"), 1, FakeClock::now);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    tick();
    EXPECT_EQ(g_game.paused, 0);
    EXPECT_EQ(bike->throttle, 1.0f);
}

TEST_F(PadTest, StickAndTriggerPositionsGiveTheControlValues) {
    plug_in();
    tick();
    // Stick signs are reversed against the controls: LEFTX at -32768 gives steer 1 and at +16384
    // gives -0.5, while 1000 stays 0. A trigger at raw 0 sits halfway through its range, so it
    // gives 0.5.
    struct Case {
        int axis, value; // one pad axis moved from the centre, or -1 for none
        int button;      // one pad button held, or -1
        int control;     // the control that moves
        float expected;  // its value; every other control stays 0
    } cases[] = {
        {-1, 0, -1, CTRL_STEER, 0},
        {SDL_CONTROLLER_AXIS_LEFTX, -32768, -1, CTRL_STEER, 1},
        {SDL_CONTROLLER_AXIS_LEFTX, 16384, -1, CTRL_STEER, -0.5f},
        {SDL_CONTROLLER_AXIS_LEFTX, 1000, -1, CTRL_STEER, 0},
        {SDL_CONTROLLER_AXIS_RIGHTY, -32768, -1, CTRL_LEAN, -1},
        {SDL_CONTROLLER_AXIS_RIGHTY, 32767, -1, CTRL_LEAN, 1},
        {SDL_CONTROLLER_AXIS_LEFTY, 32767, -1, CTRL_LEAN, 0},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, -1, CTRL_THROTTLE, 1},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0, -1, CTRL_THROTTLE, 0.5f},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, -1, CTRL_FRONT_BRAKE, 1},
        {-1, 0, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, CTRL_REAR_BRAKE, 1},
        {-1, 0, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, CTRL_CLUTCH, 1},
        {-1, 0, SDL_CONTROLLER_BUTTON_A, CTRL_SHIFT, 1},
        {-1, 0, SDL_CONTROLLER_BUTTON_X, CTRL_SHIFT, -1},
        {-1, 0, SDL_CONTROLLER_BUTTON_B, CTRL_SIT, 1},
        {-1, 0, SDL_CONTROLLER_BUTTON_Y, CTRL_BACK_UP, 1},
        {-1, 0, SDL_CONTROLLER_BUTTON_DPAD_UP, CTRL_SHIFT, 0},
    };
    // Each case starts from centre, so only one input differs. Every control is checked, so a
    // stray mapping shows up as a nonzero value on another control.
    for (const Case &c : cases) {
        centre();
        if (c.axis >= 0) SDL_JoystickSetVirtualAxis(pad, c.axis, c.value);
        if (c.button >= 0) SDL_JoystickSetVirtualButton(pad, c.button, 1);
        tick();
        for (int i = 0; i < CONTROL_COUNT; i++)
            EXPECT_NEAR(g_controls.value[i], i == c.control ? c.expected : 0.0f, 0.001f)
                << "axis " << c.axis << " = " << c.value << ", button " << c.button << ", control "
                << i;
    }
}

TEST_F(PadTest, StartOpensTheMenuWhereTheDpadAndButtonsAreMenuKeys) {
    plug_in();
    tick();
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, 1); // riding: B is Sit/Dab
    tick();
    EXPECT_EQ(g_game.menu_id, MENU_NONE);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, 0);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_START, 1);
    tick();
    EXPECT_EQ(g_game.menu_id, MENU_MAIN);
    uint32_t up, a, b;
    ASSERT_TRUE(input_code_for_name("pad-up", &up));
    ASSERT_TRUE(input_code_for_name("pad-a", &a));
    ASSERT_TRUE(input_code_for_name("pad-b", &b));
    // In a menu the d-pad maps to the arrow keys and A to Enter. B keeps its own code, yet it
    // still closes the menu below.
    EXPECT_EQ(menu_code_for_pad(up), key("up"));
    EXPECT_EQ(menu_code_for_pad(a), key("enter"));
    EXPECT_EQ(menu_code_for_pad(b), b);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, 1);
    tick();
    EXPECT_EQ(g_game.menu_id, MENU_NONE) << "B leaves the menu";
}

TEST_F(PadTest, AButtonCapturedForABindingKeepsItsOwnName) {
    plug_in();
    tick();
    Binding &b = g_settings.bindings[BIND_PAUSE];
    start_binding_capture(&b, nullptr);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1);
    tick();
    EXPECT_EQ(g_game.capture, nullptr);
    // The name is the pad's name with its space removed plus SDL's button index, which is 12 for
    // d-pad down.
    EXPECT_STREQ(b.input.key_name, "TestPad button 12");
}

// A player with only a controller: Start opens the main menu, A enters New Race, the d-pad
// picks the next track and reaches "Start", and A starts a race against the robots there.
TEST_F(PadTest, AControllerAloneStartsARaceOnTheChosenTrack) {
    start_local_session();
    // Four tracks are expected. Starting on "proving" makes "rabbithill" the next track by name.
    build_track_list(vfile_list_names(), read_track_desc, &g_tracks);
    ASSERT_EQ(g_tracks.paths.size(), 4u);
    int proving = find_track(g_tracks, "proving");
    ASSERT_GE(proving, 0);
    set_menu_track(proving);
    plug_in();
    tick();
    // Each press holds the button for one tick and releases it for another, so every press arrives
    // as a fresh edge.
    auto press = [&](int button) {
        SDL_JoystickSetVirtualButton(pad, button, 1);
        tick();
        SDL_JoystickSetVirtualButton(pad, button, 0);
        tick();
    };
    press(SDL_CONTROLLER_BUTTON_START);
    ASSERT_EQ(g_game.menu_id, MENU_MAIN);
    press(SDL_CONTROLLER_BUTTON_A); // "New Race"
    ASSERT_EQ(g_game.menu_id, MENU_NEW_RACE);
    press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    press(SDL_CONTROLLER_BUTTON_DPAD_DOWN); // Track
    // Two steps down from the first item land on Track at index 2. One step up from there is Start
    // at index 1.
    ASSERT_EQ(g_game.menu_item, 2);
    press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT); // the next track by name
    press(SDL_CONTROLLER_BUTTON_DPAD_UP);    // "Start"
    ASSERT_EQ(g_game.menu_item, 1);
    press(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(g_game.menu_id, MENU_NONE);
    EXPECT_STREQ(g_session.track_folder, "rabbithill");
    int robots = 0, riders = 0;
    for (int i = 0; i < MAX_RACERS; i++) {
        // Bikes are counted by lineup value, 1 for the rider and 2 for a robot, as the
        // expectations below take them.
        robots += g_session.bike[i] && g_session.lineup[i] == 2;
        riders += g_session.bike[i] && g_session.lineup[i] == 1;
    }
    EXPECT_EQ(riders, 1);
    EXPECT_GE(robots, 1);
    // The race runs: ticks go by with every bike on the ground.
    int before = g_session.tick;
    // Runs 64 ticks and expects the world tick count to grow, so the race is running and not
    // paused.
    for (int k = 0; k < 64; k++) tick();
    EXPECT_GT(g_session.tick, before);
}

} // namespace
