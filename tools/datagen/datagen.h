// The data generator's shared record and file helpers: every generated file goes
// through these so that runs are byte-identical.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct DataMember {
    std::string name;          // name inside the archive, "/"-separated
    std::vector<uint8_t> data; // the member's bytes
};

struct DataOut {
    std::string dir;                 // the ready-to-run folder, ending in "/"
    std::vector<DataMember> archive; // members of "zzzz.saf", in the order added
    int failed = 0;                  // set when any write failed
};

// Writes dir + rel, creating folders along the way. Records failure in out.
void write_data_file(DataOut *out, const std::string &rel, const void *data, size_t n);
void write_data_file(DataOut *out, const std::string &rel, const std::string &text);
// Adds a member to the game's own archive.
void add_archive_member(DataOut *out, const std::string &name, std::vector<uint8_t> data);
// gzip-compresses with fixed header fields (no time stamp), so output is reproducible.
std::vector<uint8_t> gzip_bytes(const void *data, size_t n);

// Generators, one per kind of data; each writes into out.
void generate_tracks(DataOut *out);
void generate_series(DataOut *out);  // "series/rabbithill_cup.series", "series/skarvex_tour.series"
void generate_shapes(DataOut *out);  // the bikes' collision shapes, into the archive
void generate_objects(DataOut *out); // start gate, track furniture, sprites; into the archive
void generate_ground(DataOut *out);   // the tracks' "@ground/" tiles, into the archive
void generate_sky(DataOut *out);      // sky box faces and environment map, into the archive
void generate_pictures(DataOut *out); // roost sprite and title picture, into the archive
void generate_sounds(DataOut *out);   // the classes' default engine sounds, into the archive
void generate_bikes(DataOut *out);   // bike and rider models and paints, into the archive
void generate_fonts(DataOut *out);   // screen font and plate digits, into the archive
void generate_hud(DataOut *out);     // tachometer, gear digits and pit board, into the archive
void generate_archive(DataOut *out); // packs out->archive as "zzzz.saf"; runs last
// The desktop icon NAME.png at each size of the icon theme, as "hicolor/NxN/apps/".
void generate_icons(DataOut *out, const char *name);
// Another picture of the ground kind NAME, "@ground/NAME-altVARIANT.png" (variant > 0).
void generate_ground_variant(DataOut *out, const char *name, int variant);
// The 14 transition tiles between the ground kinds A and B, "@ground/A-B-dddd.png" for the
// corner masks 0001 to 1110: the corners in the mask show B, the others A, parted by a
// ragged edge that runs on into the neighbouring transition tiles.
void generate_ground_transitions(DataOut *out, const char *a, const char *b);
