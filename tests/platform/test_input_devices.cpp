// The device list (names, ids, hot-plug), button and axis names, aliases and bindings,
// over fake devices added through the backends' seam.
#include "platform/binding.h"
#include "platform/input.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Counts each operation the layer makes on a fake device. Every device a test adds points at the
// fixture's one instance, so the counts add up over all of that test's devices.
struct FakeBackend {
    int opens = 0, closes = 0, destroys = 0, polls = 0; // operation calls seen
    // When nonzero, fake_open returns 0. Opening an axis handle on the device then fails, as the
    // axis test checks near its end.
    int refuse_open = 0;                                // open reports failure
};

// Reaches its counters through the device's backend pointer, which add sets to the fixture's
// FakeBackend. It reports success unless refuse_open is set.
int fake_open(InputDevice *d) {
    FakeBackend *f = (FakeBackend *)d->backend;
    f->opens++;
    return !f->refuse_open;
}
void fake_close(InputDevice *d) {
    ((FakeBackend *)d->backend)->closes++;
}
void fake_poll(InputDevice *d) {
    ((FakeBackend *)d->backend)->polls++;
}
void fake_destroy(InputDevice *d) {
    ((FakeBackend *)d->backend)->destroys++;
}
// Aggregate initialisation is positional, so these four functions fill InputDeviceOps's fields in
// their declared order.
const InputDeviceOps g_fake_ops = {fake_open, fake_close, fake_poll, fake_destroy};

class Devices : public ::testing::Test {
  protected:
    FakeBackend backend;
    // Each test starts with no devices, only the fixed aliases and an empty queue. The loop drains
    // device notes left by earlier tests, so a test's first input_take_device_note sees its own
    // device.
    void SetUp() override {
        input_forget_devices();
        input_clear_aliases();
        input_define_fixed_aliases();
        input_clear_queue();
        InputDeviceNote n;
        while (input_take_device_note(&n)) {
        }
    }
    void TearDown() override {
        input_forget_devices();
        input_clear_queue();
    }
    // Describes a fake device with the given counts and the shared fake ops and backend. By
    // default it is a joystick with 2 absolute axes and 4 buttons. Returns whatever
    // input_add_device gives back.
    InputDevice *add(const char *product, InputDeviceKind kind = DEVICE_JOYSTICK, int axes = 2,
                     int buttons = 4, int relative = 0) {
        InputDeviceDesc desc = {product, kind, axes, buttons, relative, &g_fake_ops, &backend};
        return input_add_device(&desc);
    }
    // Turns an unknown name into 0 so tests can compare codes directly. This works because no
    // device id is 0, as the next test shows.
    static uint32_t code(const char *name) {
        uint32_t c = 0;
        return input_code_for_name(name, &c) ? c : 0;
    }
};

TEST_F(Devices, NamesAreUniquePrintableAndShort) {
    struct Case {
        const char *product;
        const char *name;
    } cases[] = {
        {"Joystick 1", "Joystick1"},
        {"Joystick 1", "Joystick1#2"},
        {"Joystick 1", "Joystick1#3"},
        {"Pad (wired).v2\nrev", "Padwiredv2rev"},
        {"Pad\xc3\xa9 \xe2\x84\xa2", "Pad"},
        {"", "Device"},
        {"cursor", "cursor#2"},
    };
    // Nothing is removed between cases, so repeated products pile up and get the "#2" and "#3"
    // suffixes. "cursor" gets "#2" even as the first device of that name, so that name is already
    // taken.
    for (const Case &c : cases) {
        InputDevice *d = add(c.product);
        ASSERT_NE(d, nullptr) << c.product;
        EXPECT_STREQ(d->name, c.name) << c.product;
    }
    // 80 characters: cut to 63, and a second one keeps "#2" within the 63.
    std::string long_name(80, 'x');
    InputDevice *a = add(long_name.c_str()), *b = add(long_name.c_str());
    EXPECT_EQ(strlen(a->name), 63u);
    // The suffix counts against the limit: 61 x's plus "#2" make 63 characters.
    EXPECT_EQ(std::string(b->name), std::string(61, 'x') + "#2");
    // Every name is read back by its buttons and axes.
    for (InputDevice *d = input_first_device()->next; d; d = d->next) {
        EXPECT_EQ(d->id & 0xFFFF, 0u);
        EXPECT_NE(d->id, 0u);
        EXPECT_EQ(input_device_by_id(d->id), d);
        const char *button = input_name_for_code(d->id + 3);
        ASSERT_NE(button, nullptr) << d->name;
        EXPECT_EQ(code(button), d->id + 3) << button;
        AxisHandle *h = input_open_axis((std::string(d->name) + ".axis[1]").c_str());
        EXPECT_NE(h, nullptr) << d->name;
        input_close_axis(h);
    }
}

TEST_F(Devices, IdsFromTheNameSkipZeroAndTakenOnes) {
    // "d0dO8" hashes to id 0, which would make its button codes typed characters.
    EXPECT_EQ(input_device_hash_id("d0dO8"), 0u);
    InputDevice *d = add("d0dO8");
    // Id 0 is refused, so the device gets 0x10000, the next value with zero low bits. Its button 1
    // is 0x10001, and code 1 stays without a name.
    EXPECT_EQ(d->id, 0x10000u);
    EXPECT_EQ(code("d0dO8 button 1"), 0x10001u);
    EXPECT_STREQ(input_name_for_code(1), nullptr);
    // "AB" and "BA" do not collide by hash; two names that do are told apart.
    uint32_t first = input_device_hash_id("Ab");
    // Worked value: 'A' is 65 and 'b' is 98, so 65 + 256*98 = 25153. That is below 32768, so the
    // modulo keeps it, and shifting left 16 gives 0x62410000.
    EXPECT_EQ(first, (uint32_t)((65 + 256 * 98) % 32768) << 16);
    InputDevice *x = add("Ab"), *y = add("Ab");
    EXPECT_EQ(x->id, first);
    // The second "Ab" is renamed "Ab#2", and its id is the hash of that new name rather than a
    // bumped value.
    EXPECT_EQ(y->id, input_device_hash_id("Ab#2"));
    EXPECT_NE(x->id, y->id);
}

TEST_F(Devices, ButtonAndAxisNamesInBothFormsWithinCounts) {
    // With 3 axes and 4 buttons, valid axis indices are 0..2 and valid button indices are 0..3.
    InputDevice *d = add("Joystick 1", DEVICE_JOYSTICK, 3, 4);
    struct Case {
        const char *name;
        int known;
        uint32_t offset;
    } buttons[] = {
        {"Joystick1.key[0]", 1, 0},  {"Joystick1 button 3", 1, 3},  {"Joystick1.key[4]", 0, 0},
        {"Joystick1.key[-1]", 0, 0}, {"Joystick1 button -1", 0, 0}, {"Nobody.key[0]", 0, 0},
        {"Joystick1.key[0]x", 0, 0}, {"joystick-a-2", 1, 1},
    };
    // Both the ".key[n]" and " button n" forms are accepted. The lookup refuses an index past the
    // count, a negative index, an unknown device and trailing text. The alias "joystick-a-2" lands
    // on button 1, so the alias numbers from 1 while device names number from 0.
    for (const Case &c : buttons) {
        uint32_t got = 0;
        EXPECT_EQ(input_code_for_name(c.name, &got), c.known) << c.name;
        if (c.known) {
            EXPECT_EQ(got, d->id + c.offset) << c.name;
        }
    }
    // The name written back is always the spaced form, never the bracket form.
    EXPECT_STREQ(input_name_for_code(d->id + 2), "Joystick1 button 2");
    EXPECT_EQ(input_name_for_code(d->id + 4), nullptr);
    struct AxisCase {
        const char *name;
        int opens;
    } axes[] = {
        {"Joystick1.axis[2]", 1}, {"Joystick1 axis 0", 1},   {"joystick-a-y", 1},
        {"Joystick1.axis[3]", 0}, {"Joystick1.axis[-1]", 0}, {"Nobody axis 0", 0},
    };
    // input_close_axis is also called with nullptr for each refused name.
    for (const AxisCase &c : axes) {
        AxisHandle *h = input_open_axis(c.name);
        EXPECT_EQ(h != nullptr, c.opens == 1) << c.name;
        input_close_axis(h);
    }
    // Handles open and close the device once, however many there are.
    AxisHandle *h1 = input_open_axis("Joystick1.axis[0]");
    AxisHandle *h2 = input_open_axis("Joystick1.axis[1]");
    input_close_axis(h1);
    // The loop opened and closed three handles, one close each. Closing h1 while h2 stays open
    // does not close the device, so the count stays at 3 until the last handle goes.
    EXPECT_EQ(backend.closes, 3);
    input_close_axis(h2);
    EXPECT_EQ(backend.closes, 4);
    backend.refuse_open = 1;
    EXPECT_EQ(input_open_axis("Joystick1.axis[0]"), nullptr);
    // The list ends with nullptr and uses the spaced form. This device has 3 axes, so names[3]
    // ends it.
    const char *const *names = input_axis_names();
    ASSERT_NE(names[2], nullptr);
    EXPECT_STREQ(names[0], "Joystick1 axis 0");
    EXPECT_STREQ(names[2], "Joystick1 axis 2");
    EXPECT_EQ(names[3], nullptr);
}

TEST_F(Devices, UnplugReleasesButtonsZeroesAxesAndReplugRevives) {
    // As the only pad, this device carries the pad-* aliases; pad-left-x reads its axis 0.
    InputDevice *d = add("Joystick 1", DEVICE_PAD, 6, 15);
    uint32_t id = d->id;
    AxisHandle *h = input_open_axis("pad-left-x");
    ASSERT_NE(h, nullptr);
    input_device_axis(d, 0, 20000);
    EXPECT_EQ(input_read_axis(h), 20000);
    input_device_button(d, PAD_A, 1, 1.0);
    input_device_button(d, PAD_A, 1, 1.1); // no change: no event
    input_device_button(d, PAD_B, 1, 1.2);
    input_device_button(d, PAD_B, 0, 1.3);
    // Three events: A pressed, B pressed and B released. The repeated A press added nothing.
    EXPECT_EQ(input_queue_count(), 3);
    InputDeviceNote note;
    ASSERT_TRUE(input_take_device_note(&note));
    EXPECT_TRUE(note.added);

    // Removal at time 2.0 destroys the backend once and zeroes the axes. It drops the pad aliases
    // and queues a release for the still-held A, stamped 2.0.
    input_remove_device(d, 2.0);
    EXPECT_EQ(backend.destroys, 1);
    EXPECT_EQ(input_read_axis(h), 0);
    EXPECT_EQ(code("pad-a"), 0u) << "the pad names go with the last pad";
    input_device_button(d, PAD_A, 1, 2.5); // an unplugged device gives nothing
    ASSERT_TRUE(input_take_device_note(&note));
    EXPECT_FALSE(note.added);
    EXPECT_STREQ(note.name, "Joystick1");
    uint32_t c;
    int pressed;
    double t;
    // Skips the three events queued before the removal. The fourth is the release made by the
    // removal.
    for (int i = 0; i < 3; i++) ASSERT_TRUE(input_next_event(&c, &pressed, &t));
    ASSERT_TRUE(input_next_event(&c, &pressed, &t));
    EXPECT_EQ(c, id + PAD_A);
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(t, 2.0);
    EXPECT_FALSE(input_next_event(&c, &pressed, &t));

    // Another product in between does not take the name back.
    add("Wheel");
    // The same product comes back as the same InputDevice with the same id. Because handle h is
    // still open, the revived device is opened a second time.
    InputDevice *again = add("Joystick 1", DEVICE_PAD, 6, 15);
    EXPECT_EQ(again, d);
    EXPECT_EQ(again->id, id);
    EXPECT_EQ(backend.opens, 2) << "the open handle reopens the revived device";
    input_device_axis(d, 0, -5);
    EXPECT_EQ(input_read_axis(h), -5);
    EXPECT_EQ(code("pad-a"), id + PAD_A);
    input_close_axis(h);
}

TEST_F(Devices, RelativeAxisGivesItsMotionOnce) {
    InputDevice *m = add("Mouse", DEVICE_MOUSE, 3, 3, 1);
    AxisHandle *x = input_open_axis("mouse-x");
    ASSERT_NE(x, nullptr);
    // Relative motion adds up, 5 + (-2) = 3. Reading takes it all, so the next read gives 0.
    input_device_axis(m, 0, 5);
    input_device_axis(m, 0, -2);
    EXPECT_EQ(input_read_axis(x), 3);
    EXPECT_EQ(input_read_axis(x), 0);
    EXPECT_EQ(code("mouse-middle"), m->id + 2);
    // The mouse is the only device and its axes are relative, so the capture list is empty.
    EXPECT_EQ(input_axis_names()[0], nullptr) << "relative axes are not offered for capture";
    input_close_axis(x);
}

TEST_F(Devices, AliasesFollowTheFirstAndSecondController) {
    InputDevice *a = add("Stick A"), *b = add("Pad B", DEVICE_PAD, 6, 15);
    // Suffix a is the first controller and b the second; "-1" is button 0. pad-start follows the
    // only pad, b.
    EXPECT_EQ(code("joystick-a-1"), a->id);
    EXPECT_EQ(code("joystick-b-1"), b->id);
    EXPECT_EQ(code("pad-start"), b->id + PAD_START);
    input_remove_device(a, 1.0);
    // Once a is gone, b becomes the first controller, and the second-controller names resolve no
    // more.
    EXPECT_EQ(code("joystick-a-1"), b->id);
    EXPECT_EQ(code("joystick-b-1"), 0u);
    // The layer's own aliases survive every rebuild.
    EXPECT_EQ(code("cursor-left"), (uint32_t)CODE_MOUSE_LEFT);
    // Closing every device drops the fixed aliases too. It destroys b, after a was destroyed at
    // removal, for 2 destroys in all.
    input_close_devices();
    EXPECT_EQ(code("pad-start"), 0u);
    EXPECT_EQ(code("cursor-left"), 0u);
    EXPECT_EQ(backend.destroys, 2);
}

TEST_F(Devices, PollingRunsWhenTheQueueIsEmpty) {
    add("Stick");
    uint32_t c;
    int pressed;
    // With the queue empty, waiting until 1.0 polls the one device once before giving up.
    EXPECT_FALSE(input_next_event_until(&c, &pressed, 1.0));
    EXPECT_EQ(backend.polls, 1);
}

TEST(EventQueueFull, ReleaseTakesTheNewestWaitingPress) {
    input_clear_queue();
    input_add_event(CODE_KEY + 45, 1, 0.5);
    uint32_t c;
    int pressed;
    double t;
    ASSERT_TRUE(input_next_event(&c, &pressed, &t)); // the control is held now
    // Fills the queue to capacity with key 30, pressed when i is even and released when i is odd.
    for (int i = 0; i < INPUT_QUEUE_SIZE; i++) input_add_event(CODE_KEY + 30, i % 2 == 0, 1 + i);
    input_add_event(CODE_KEY + 46, 1, 900); // another press is simply lost
    // Key 45 is held, so its release must not be lost. It takes the place of the newest waiting
    // press of key 30, leaving one press fewer and the count unchanged.
    input_add_event(CODE_KEY + 45, 0, 1000);
    EXPECT_EQ(input_queue_count(), INPUT_QUEUE_SIZE);
    int released = 0, presses = 0;
    while (input_next_event(&c, &pressed, &t)) {
        if (c == CODE_KEY + 45u && !pressed) released = 1;
        if (c == CODE_KEY + 30u && pressed) presses++;
        EXPECT_NE(c, CODE_KEY + 46u);
    }
    EXPECT_TRUE(released);
    EXPECT_EQ(presses, INPUT_QUEUE_SIZE / 2 - 1);
}

// Reuses the device fixture so bindings can resolve against fake devices.
class Bindings : public Devices {};

// "(k)" marks a key whose name is the rest of the text taken literally, so "(k)(1,2)x" is a key.
// Text without a prefix and with leading spaces is also a key. "(lo,hi)" marks an axis range,
// written back with six decimals. An empty text parses to neither key nor axis.
TEST_F(Bindings, TextFormsParseAndFormatBack) {
    struct Case {
        const char *text;
        int ok;
        const char *key;
        const char *axis;
        float lo, hi;
        const char *written;
    } cases[] = {
        {"(k)A", 1, "A", nullptr, 0, 1, "(k)A"},
        {"  A", 1, "A", nullptr, 0, 1, "(k)A"},
        {"(k) ", 1, " ", nullptr, 0, 1, "(k) "},
        {"(0.0625,0.9375)Joystick1.axis[1]", 1, nullptr, "Joystick1.axis[1]", 0.0625f, 0.9375f,
         "(0.062500,0.937500)Joystick1.axis[1]"},
        {"(-0.0625,-0.9375)pad-left-x", 1, nullptr, "pad-left-x", -0.0625f, -0.9375f,
         "(-0.062500,-0.937500)pad-left-x"},
        {"(0.12345678,1)x", 1, nullptr, "x", 0.123457f, 1, "(0.123457,1.000000)x"},
        {"(k)(1,2)x", 1, "(1,2)x", nullptr, 0, 1, "(k)(1,2)x"},
        {"(1,1)Joystick1.axis[0]", 0, nullptr, nullptr, 0, 0, nullptr},
        {"(nan,1)Joystick1.axis[0]", 0, nullptr, nullptr, 0, 0, nullptr},
        {"(0,inf)Joystick1.axis[0]", 0, nullptr, nullptr, 0, 0, nullptr},
        {"(0.0000001,0)x", 0, nullptr, nullptr, 0, 0, nullptr},
        {"(0,5)x", 0, nullptr, nullptr, 0, 0, nullptr},
        {"", 1, nullptr, nullptr, 0, 1, ""},
    };
    for (const Case &c : cases) {
        InputBinding b = {};
        b.key_name = "untouched";
        // A refused text leaves the binding as it was, which the untouched key_name shows.
        ASSERT_EQ(binding_parse(c.text, &b), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_STREQ(b.key_name, "untouched") << c.text;
            continue;
        }
        EXPECT_STREQ(b.key_name, c.key) << c.text;
        EXPECT_STREQ(b.axis_name, c.axis) << c.text;
        // Bounds are compared exactly. "0.12345678" must come out as 0.123457f, so parsing keeps
        // the six decimals that formatting writes, and the round trip below stays exact.
        EXPECT_EQ(b.axis_min, c.lo) << c.text;
        EXPECT_EQ(b.axis_max, c.hi) << c.text;
        std::string written = binding_format(&b);
        EXPECT_EQ(written, c.written) << c.text;
        InputBinding again = {};
        ASSERT_TRUE(binding_parse(written.c_str(), &again));
        EXPECT_EQ(again.key_name, b.key_name);
        EXPECT_EQ(again.axis_name, b.axis_name);
        EXPECT_EQ(again.axis_min, b.axis_min);
        EXPECT_EQ(again.axis_max, b.axis_max);
    }
}

TEST_F(Bindings, ValuesFromAxesAndKeysResolveByName) {
    InputBinding axis = {}, key = {}, lost = {};
    ASSERT_TRUE(binding_parse("(0.0625,0.9375)Joystick1.axis[1]", &axis));
    ASSERT_TRUE(binding_parse("(k)joystick-a-2", &key));
    ASSERT_TRUE(binding_parse("Nothing such", &lost));
    binding_attach(&axis);
    binding_attach(&key);
    binding_attach(&lost);
    // Attaching before the device exists resolves nothing. The same bindings resolve once it is
    // added and they are attached again.
    EXPECT_EQ(axis.axis, nullptr) << "no such device yet";
    EXPECT_EQ(key.key_code, 0u);
    InputDevice *d = add("Joystick 1");
    binding_attach(&axis);
    binding_attach(&key);
    binding_attach(&lost);
    ASSERT_NE(axis.axis, nullptr);
    EXPECT_EQ(key.key_code, d->id + 1);
    EXPECT_EQ(lost.key_code, 0u);
    EXPECT_EQ(binding_format(&lost), "(k)Nothing such") << "an unresolved name is written back";
    struct Case {
        int raw;
        float value;
    } cases[] = {{16384, 0.5f}, {0, 0}, {-32767, 0}, {32767, 1}, {30720, 1}};
    for (const Case &c : cases) {
        input_device_axis(d, 1, c.raw);
        EXPECT_FLOAT_EQ(binding_axis_value(&axis), c.value) << c.raw;
    }
    InputBinding negative = {};
    ASSERT_TRUE(binding_parse("(-0.0625,-0.9375)Joystick1.axis[1]", &negative));
    binding_attach(&negative);
    // For a reversed range, -16384 gives -0.5, and (-0.5 + 0.0625) / (-0.9375 + 0.0625) = 0.5. The
    // positive binding clamps the same reading to 0.
    input_device_axis(d, 1, -16384);
    EXPECT_FLOAT_EQ(binding_axis_value(&negative), 0.5f);
    EXPECT_FLOAT_EQ(binding_axis_value(&axis), 0.0f);
    binding_release(&axis);
    binding_release(&negative);
    // Only the two axis bindings are released, and that brings the count to 0. The key bindings
    // and the attach that failed hold no use on the device.
    EXPECT_EQ(d->use_count, 0);
}

} // namespace
