// The default points series: the Rabbit Hill Cup, three rounds on rabbithill, and the
// Skarvex Tour, a round on each of the three tracks.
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

static std::string event(const char *title, const char *track, int minutes, int laps,
                         int closes) {
    char head[256];
    snprintf(head, sizeof head, "\"%s\" %s %d %d\n", title, track, minutes, laps);
    return head + points_line(1) + points_line(closes);
}

void generate_series(DataOut *out) {
    std::string text = "\"Rabbit Hill Cup\"\n"
                       // Nine amateurs on distinct presets: four 125s and five 250Fs.
                       "9 Amateur\n"
                       "20 26 31 37 41 46 52 56 63\n"
                       "5\n";
    text += event("Round 1, Moto 1", "rabbithill", 0, 3, 0);
    text += event("Round 1, Moto 2", "rabbithill", 0, 3, 1);
    text += event("Round 2, Moto 1", "rabbithill", 0, 3, 0);
    text += event("Round 2, Moto 2", "rabbithill", 0, 3, 1);
    text += event("Round 3, Final", "rabbithill", 6, 1, 1);
    write_data_file(out, "series/rabbithill_cup.series", text);

    // Ten experts on 250Fs of all four makes; two motos a round, the stadium's short laps
    // made up by more of them.
    std::string tour = "\"Skarvex Tour\"\n"
                       "10 Expert\n"
                       "40 42 45 47 50 52 54 56 60 65\n"
                       "6\n";
    tour += event("Rabbit Hill, Moto 1", "rabbithill", 0, 2, 0);
    tour += event("Rabbit Hill, Moto 2", "rabbithill", 0, 2, 1);
    tour += event("Salt Dunes, Moto 1", "saltdunes", 0, 2, 0);
    tour += event("Salt Dunes, Moto 2", "saltdunes", 0, 2, 1);
    tour += event("Iron Bowl, Moto 1", "ironbowl", 0, 4, 0);
    tour += event("Iron Bowl, Moto 2", "ironbowl", 0, 4, 1);
    write_data_file(out, "series/skarvex_tour.series", tour);
}
