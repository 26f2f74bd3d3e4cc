// The default points series: the Rabbit Hill Cup, three rounds on rabbithill.
#include "datagen.h"

#include <cstdio>

// Points by place, for the motos and the rounds alike: 25, 22, 20, 18, 16, then one less a
// place down to 1 at 20th; none below.
static std::string points_line(int closes) {
    static const int kTop[5] = {25, 22, 20, 18, 16};
    std::string out;
    for (int k = 0; k < 160; k++) {
        int p = k < 5 ? kTop[k] : k < 20 ? 20 - k : 0;
        out += std::to_string(closes ? p : 0);
        out += k % 20 == 19 ? "\n" : " ";
    }
    return out;
}

static std::string event(const char *title, int minutes, int laps, int closes) {
    char head[256];
    snprintf(head, sizeof head, "\"%s\" rabbithill %d %d\n", title, minutes, laps);
    return head + points_line(1) + points_line(closes);
}

void generate_series(DataOut *out) {
    std::string text = "\"Rabbit Hill Cup\"\n"
                       // Nine amateurs on distinct presets: four 125s and five 250Fs.
                       "9 Amateur\n"
                       "20 26 31 37 41 46 52 56 63\n"
                       "5\n";
    text += event("Round 1, Moto 1", 0, 3, 0);
    text += event("Round 1, Moto 2", 0, 3, 1);
    text += event("Round 2, Moto 1", 0, 3, 0);
    text += event("Round 2, Moto 2", 0, 3, 1);
    text += event("Round 3, Final", 6, 1, 1);
    write_data_file(out, "series/rabbithill_cup.series", text);
}
