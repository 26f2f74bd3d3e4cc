// Fuzz target: arbitrary bytes read as a ".series" file; what is accepted holds its riders
// and events within the tables, and its grids and rankings stay inside them.
#include "data/vfile.h"
#include "race/series.h"
#include "race/series_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::vector<std::string> tracks = {"proving", "rabbithill"};
    VFile *vf = vfile_open_memory(data, size, 0);
    if (!vf) return 0;
    Series s;
    std::string why;
    std::vector<std::string> warnings;
    int ok = series_read(vf, tracks, &s, &why, &warnings);
    vfile_close(vf);
    if (!ok) {
        if (why.empty()) abort();
        return 0;
    }
    if (s.rider_count < 0 || s.rider_count > SERIES_SLOTS - 1) abort();
    if ((int)s.plates.size() != s.rider_count) abort();
    if (s.skill < 0 || s.skill > 2) abort();
    for (const SeriesEvent &ev : s.events)
        if (ev.track < 0 || ev.track >= (int)tracks.size()) abort();
    int lineup[SERIES_SLOTS];
    char text[256];
    series_event_lineup(s, lineup, text, (int)sizeof text);
    s.completed = (int)s.events.size();
    series_compute_round_rankings(&s);
    int order[SERIES_SLOTS];
    int parts = series_standings_order(s, order);
    for (int k = 0; k < parts; k++)
        if (order[k] < 0 || order[k] >= parts) abort();
    for (const SeriesRound &r : series_rounds(s))
        for (int p = 0; p < parts; p++) series_round_cell(s, r, p, text, (int)sizeof text);
    return 0;
}
