// Controllers over SDL, driven by SDL's virtual joysticks without a window: the roll
// call, names and axes, stamped button events and hot-plug.
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/input_sdl.h"
#include "platform/log.h"

#include <SDL.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// One event taken from the queue: its code, press state and time.
struct Seen {
    uint32_t code;
    int pressed;
    double time;
};

class SdlPads : public ::testing::Test {
  protected:
    std::vector<SDL_Joystick *> sticks; // the test's own handles on its virtual pads
    // Same reset as the device tests. The joystick subsystem must be running before virtual pads
    // can be attached or opened.
    void SetUp() override {
        input_forget_devices();
        input_clear_aliases();
        input_define_fixed_aliases();
        input_clear_queue();
        InputDeviceNote n;
        while (input_take_device_note(&n)) {
        }
        // Only the virtual pads (vendor and product 0) count: real ones are ignored.
        SDL_SetHint(SDL_HINT_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT, "0x0000/0x0000");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    }
    // The test's pads are detached while the subsystem is still up, and the SDL layer is closed
    // before its devices are forgotten and the subsystem quits.
    void TearDown() override {
        for (SDL_Joystick *j : sticks) detach(j);
        input_sdl_close();
        input_forget_devices();
        input_clear_queue();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    // A virtual game controller with the standard layout; returns SDL's handle on it.
    SDL_Joystick *attach(const char *name) {
        SDL_VirtualJoystickDesc d;
        SDL_zero(d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        // All bits set, so every standard button and axis is present on the virtual device.
        d.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        d.name = name;
        // Returns the new device index, which SDL_JoystickOpen takes.
        int index = SDL_JoystickAttachVirtualEx(&d);
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick *j = SDL_JoystickOpen(index);
        EXPECT_NE(j, nullptr) << SDL_GetError();
        // Triggers at rest: SDL maps the joystick's whole range onto 0..32767.
        SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
        SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
        sticks.push_back(j);
        return j;
    }
    // A virtual device is detached by its current device index. The index is found by matching
    // instance ids, because indices shift as devices come and go.
    void detach(SDL_Joystick *j) {
        SDL_JoystickID id = SDL_JoystickInstanceID(j);
        for (int i = 0; i < SDL_NumJoysticks(); i++)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        SDL_JoystickClose(j);
        for (size_t i = 0; i < sticks.size(); i++)
            if (sticks[i] == j) sticks.erase(sticks.begin() + (long)i);
    }
    // Drains every queued event. The tests call it after changing a virtual pad so the layer takes
    // in SDL's new state and hot-plug messages.
    static std::vector<Seen> pump() {
        std::vector<Seen> seen;
        Seen s;
        while (input_next_event(&s.code, &s.pressed, &s.time)) seen.push_back(s);
        return seen;
    }
};

TEST_F(SdlPads, RollCallNamesThePadWithSixAxesAndTriggersFromZero) {
    // Attached before input_sdl_open, so the pad is found when the layer opens rather than by
    // hot-plug.
    SDL_Joystick *j = attach("Virtual Pad 1");
    ASSERT_TRUE(input_sdl_open());
    InputDevice *d = input_find_device("VirtualPad1");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, DEVICE_PAD);
    // A game controller has 6 axes, and each gets a spaced name in the capture list, which ends
    // after the sixth.
    EXPECT_EQ(d->axis_count, 6);
    EXPECT_EQ(d->button_count, (int)SDL_CONTROLLER_BUTTON_MAX);
    const char *const *names = input_axis_names();
    for (int i = 0; i < 6; i++) {
        ASSERT_NE(names[i], nullptr);
        EXPECT_EQ(std::string(names[i]), "VirtualPad1 axis " + std::to_string(i));
    }
    EXPECT_EQ(names[6], nullptr);
    AxisHandle *trigger = input_open_axis("pad-right-trigger");
    AxisHandle *stick = input_open_axis("VirtualPad1 axis 0");
    ASSERT_NE(trigger, nullptr);
    // Takes in the starting state, so the trigger reads 0 before anything moves.
    pump();
    EXPECT_EQ(input_read_axis(trigger), 0);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    pump();
    EXPECT_EQ(input_read_axis(trigger), 32767);
    // A stick at -32768 reads -32767, so stick values stay within the symmetric range.
    EXPECT_EQ(input_read_axis(stick), -32767);
    input_close_axis(trigger);
    input_close_axis(stick);
}

TEST_F(SdlPads, ButtonsGiveStampedEventsAndUnplugReleasesThem) {
    ASSERT_TRUE(input_sdl_open());
    // No pads yet: nothing follows the list's first entry.
    EXPECT_EQ(input_first_device()->next, nullptr);
    SDL_Joystick *j = attach("Virtual Pad 1");
    pump(); // the hot-plug message brings it in
    InputDevice *d = input_find_device("VirtualPad1");
    ASSERT_NE(d, nullptr);
    uint32_t id = d->id;
    InputDeviceNote note;
    ASSERT_TRUE(input_take_device_note(&note));
    EXPECT_TRUE(note.added);
    AxisHandle *lx = input_open_axis("pad-left-x");
    ASSERT_NE(lx, nullptr);

    double before = timer_seconds();
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_B, 1);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, 20000);
    std::vector<Seen> seen = pump();
    // The button gives one event, stamped within 0.1 s of the timer reading taken before it. The
    // axis change gives no event, only a new reading.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, id + PAD_B);
    EXPECT_EQ(seen[0].pressed, 1);
    EXPECT_NEAR(seen[0].time, before, 0.1);
    EXPECT_EQ(input_read_axis(lx), 20000);

    detach(j);
    seen = pump();
    // Detaching releases the held button, zeroes the axis and notes the removal by name. It also
    // drops the pad aliases.
    ASSERT_EQ(seen.size(), 1u) << "the held button is let go";
    EXPECT_EQ(seen[0].code, id + PAD_B);
    EXPECT_EQ(seen[0].pressed, 0);
    EXPECT_EQ(input_read_axis(lx), 0);
    ASSERT_TRUE(input_take_device_note(&note));
    EXPECT_FALSE(note.added);
    EXPECT_STREQ(note.name, "VirtualPad1");
    uint32_t code;
    EXPECT_FALSE(input_code_for_name("pad-b", &code));

    j = attach("Virtual Pad 1");
    pump();
    // The returning pad takes back its old device and id, and the handle opened before the unplug
    // reads it.
    EXPECT_EQ(input_find_device("VirtualPad1"), d);
    EXPECT_EQ(d->id, id);
    ASSERT_TRUE(input_code_for_name("pad-b", &code));
    EXPECT_EQ(code, id + PAD_B);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, -1000);
    pump();
    EXPECT_EQ(input_read_axis(lx), -1000) << "the old handle reads the returned pad";
    input_close_axis(lx);
}

TEST_F(SdlPads, ASecondPadOfTheSameNameIsNumbered) {
    ASSERT_TRUE(input_sdl_open());
    attach("Virtual Pad 1");
    attach("Virtual Pad 1");
    pump();
    // The second pad of one product is numbered "#2" and, as the second controller, gets the b
    // aliases.
    InputDevice *second = input_find_device("VirtualPad1#2");
    ASSERT_NE(second, nullptr);
    uint32_t code;
    ASSERT_TRUE(input_code_for_name("joystick-b-1", &code));
    EXPECT_EQ(code, second->id);
}

TEST_F(SdlPads, AJoystickWithoutPadLayoutGivesItsHatAsFourButtons) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
    desc.naxes = 3;
    desc.nbuttons = 2;
    desc.nhats = 1;
    desc.name = "Flight Stick";
    int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick *j = SDL_JoystickOpen(index);
    sticks.push_back(j);
    // This joystick has no game controller layout, so the layer opens it as a plain joystick. Its
    // 2 buttons plus one hat come to 6 buttons, and no pad aliases exist.
    ASSERT_TRUE(input_sdl_open());
    InputDevice *d = input_find_device("FlightStick");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, DEVICE_JOYSTICK);
    EXPECT_EQ(d->axis_count, 3);
    EXPECT_EQ(d->button_count, 6);
    uint32_t code;
    EXPECT_FALSE(input_code_for_name("pad-a", &code));
    ASSERT_TRUE(input_code_for_name("joystick-a-2", &code));
    EXPECT_EQ(code, d->id + 1);
    // Takes in the starting state first, so only the changes below produce events.
    pump();
    SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_RIGHTDOWN);
    SDL_JoystickSetVirtualButton(j, 1, 1);
    SDL_JoystickSetVirtualAxis(j, 2, 12345);
    std::vector<Seen> seen = pump();
    std::vector<uint32_t> pressed;
    for (const Seen &s : seen)
        if (s.pressed) pressed.push_back(s.code - d->id);
    std::sort(pressed.begin(), pressed.end());
    // The hat's directions follow the two real buttons. Right and down came out as 3 and 4, and
    // the axis change gave no event.
    EXPECT_EQ(pressed, (std::vector<uint32_t>{1, 3, 4})) << "button 1, hat right and down";
    AxisHandle *h = input_open_axis("FlightStick.axis[2]");
    EXPECT_EQ(input_read_axis(h), 12345);
    input_close_axis(h);
    SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_CENTERED);
    seen = pump();
    // Centering the hat releases both held directions.
    EXPECT_EQ(seen.size(), 2u) << "both hat directions let go";
}

TEST_F(SdlPads, OptionsTurnControllersOffOrTheMouseOn) {
    attach("Virtual Pad 1");
    setenv("VELK_OPTIONS", "[dinput:off]", 1);
    options_reload();
    // With this option off, opening fails and the attached pad is not taken in.
    EXPECT_FALSE(input_sdl_open());
    EXPECT_EQ(input_find_device("VirtualPad1"), nullptr);
    setenv("VELK_OPTIONS", "[dinputsticksonly:off]", 1);
    options_reload();
    // With this other option off, opening adds a relative device named Mouse beside the pad. The
    // options are cleared after opening; mouse-right is button 1.
    ASSERT_TRUE(input_sdl_open());
    unsetenv("VELK_OPTIONS");
    options_reload();
    InputDevice *mouse = input_find_device("Mouse");
    ASSERT_NE(mouse, nullptr);
    EXPECT_TRUE(mouse->relative);
    ASSERT_NE(input_find_device("VirtualPad1"), nullptr);
    uint32_t code;
    ASSERT_TRUE(input_code_for_name("mouse-right", &code));
    EXPECT_EQ(code, mouse->id + 1);
}

TEST(SdlKeys, EveryPcKeyHasASetOneCodeWithAName) {
    struct Case {
        SDL_Scancode sdl;
        const char *name;
    } cases[] = {
        {SDL_SCANCODE_X, "X"},
        {SDL_SCANCODE_N, "N"},
        {SDL_SCANCODE_M, "M"},
        {SDL_SCANCODE_DELETE, "Delete"},
        {SDL_SCANCODE_LALT, "Left Alt"},
        {SDL_SCANCODE_PRINTSCREEN, "Print Screen"},
        {SDL_SCANCODE_F13, "F13"},
        {SDL_SCANCODE_F23, "F23"},
        {SDL_SCANCODE_F24, "F24"},
        {SDL_SCANCODE_INTERNATIONAL1, "Ro"},
        {SDL_SCANCODE_INTERNATIONAL4, "Henkan"},
        {SDL_SCANCODE_LANG1, "Hangul"},
        {SDL_SCANCODE_AUDIONEXT, "Next Track"},
        {SDL_SCANCODE_VOLUMEUP, "Volume Up"},
        {SDL_SCANCODE_KP_EQUALS, "Keypad ="},
        {SDL_SCANCODE_RALT, "Right Alt"},
    };
    for (const Case &c : cases) {
        int set1 = input_sdl_set1_code(c.sdl);
        ASSERT_GE(set1, 0) << c.name;
        // Each listed scancode maps to a set-1 code whose name matches the expected text.
        EXPECT_STREQ(input_name_for_code(CODE_KEY + (uint32_t)set1), c.name);
    }
    // Every key SDL can report that has a set-1 code gets a name of its own.
    for (int s = 0; s < SDL_NUM_SCANCODES; s++) {
        int set1 = input_sdl_set1_code(s);
        if (set1 < 0) continue;
        // Every key SDL can report that has a set-1 code stays below 512, and its name is never
        // the "0x" form used for codes without a name.
        EXPECT_LT(set1, 512);
        const char *name = input_name_for_code(CODE_KEY + (uint32_t)set1);
        ASSERT_NE(name, nullptr);
        EXPECT_NE(strncmp(name, "0x", 2), 0) << SDL_GetScancodeName((SDL_Scancode)s);
    }
}

} // namespace

// SDL stamps a batch of events with one millisecond. Keys typed within it must keep their
// order in the time-sorted queue, so one stamp gives one time however the calls that
// convert it fall against the two clocks' ticks; times follow stamps and are never ahead.
TEST(SdlKeys, OneStampGivesOneTimeAndTheQueueKeepsSdlsOrder) {
    // The current SDL tick count, cut to 32 bits, serves as an event stamp.
    uint32_t stamp = (uint32_t)SDL_GetTicks64();
    double first = input_sdl_event_time(stamp);
    double later = first;
    for (int i = 0; i < 40; i++) {
        // Waits of 0.3 ms make the 40 calls fall at different points against both clocks' ticks.
        timer_wait_until_seconds(timer_seconds() + 0.0003);
        double t = input_sdl_event_time(stamp);
        EXPECT_EQ(t, first) << "call " << i;
        EXPECT_LE(t, timer_seconds());
        double next = input_sdl_event_time(stamp + 1);
        EXPECT_GE(next, t);
        later = next;
    }
    // Stamps one millisecond apart give times at most 1 ms apart, allowing 1e-9 for rounding.
    EXPECT_LE(later - first, 0.001 + 1e-9);

    input_clear_queue();
    const uint32_t keys[] = {CODE_KEY + 45, CODE_KEY + 49, CODE_KEY + 50};
    for (uint32_t k : keys) {
        // All three keys get the same stamp's time while real time moves 0.4 ms between them.
        // Equal times must come out in the order they were added.
        input_add_event(k, 1, input_sdl_event_time(stamp));
        timer_wait_until_seconds(timer_seconds() + 0.0004);
    }
    for (uint32_t k : keys) {
        uint32_t code;
        int pressed;
        // A null time pointer is accepted when the time is not wanted.
        ASSERT_TRUE(input_next_event(&code, &pressed, nullptr));
        EXPECT_EQ(code, k);
    }
}
