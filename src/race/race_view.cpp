// Viewed-racer switching and the Skip and Rewind keys' demo seek.
#include "race/race_view.h"
#include "race/demo.h"
#include "race/session.h"

void demo_seek(double seconds) {
    demo_skip(seconds, g_demo.accurate_skip);
}

// The camera steps through the racers as they run, so that the next key shows the racer
// just ahead or just behind. At either end of the standings it stays; a viewed racer who
// is not in the standings (an empty slot, a reset in progress) moves to the leader.
void view_adjacent_racer(int direction) {
    int count = g_session.standing_count;
    if (count > MAX_RACERS) count = MAX_RACERS;
    if (count <= 0) return;
    int at = -1;
    for (int i = 0; i < count && at < 0; i++)
        if (g_session.standings[i].slot == g_session.viewed_racer) at = i;
    int to = at < 0 ? 0 : at + (direction < 0 ? -1 : direction > 0 ? 1 : 0);
    if (to < 0 || to >= count) return;
    g_session.viewed_racer = g_session.standings[to].slot;
}
