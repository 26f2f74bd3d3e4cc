// The paint-choice prefix of a bike model.
#include "bike/bike_graphics.h"
#include "bike/bike_info.h"

#include <cstring>

// Strips one leading "@" and a trailing ".png" from the record's default paint, then appends "-".
std::string bike_graphics_prefix(const BikeInfo &info) {
    // A null paint name counts as empty, so the result is then just "-".
    const char *paint = info.files.bike_texture ? info.files.bike_texture : "";
    if (paint[0] == '@') paint++;
    std::string name = paint;
    size_t n = name.size();
    // The match is case-sensitive: "a.PNG" keeps its extension and gives "a.PNG-".
    if (n >= 4 && name.compare(n - 4, 4, ".png") == 0) name.erase(n - 4);
    return name + "-";
}
