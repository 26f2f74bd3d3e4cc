// Entry point of skarvex-datagen: writes every default data file into the ready-to-run folder.
#include "datagen.h"

#include "cli_options.h"

#include <cstdio>
#include <cstring>

static void print_usage(FILE *out) {
    fprintf(out, "usage: skarvex-datagen OUTPUT_FOLDER\n"
                 "       skarvex-datagen --icons ICON_FOLDER\n"
                 "Writes every default data file of the game (tracks, series and the archive\n"
                 "zzzz.saf) into OUTPUT_FOLDER, or the desktop icon at each size of the icon\n"
                 "theme into ICON_FOLDER/hicolor; runs are byte-identical.\n");
}

int main(int argc, char **argv) {
    // Any nonzero answer from cli_answer_info ends the run with status 0 before any data is
    // generated.
    if (cli_answer_info(argc, argv, "skarvex-datagen", print_usage)) return 0;
    // Icon mode needs exactly two arguments; "skarvex-datagen --icons" alone has argc 2, so it is
    // taken as an output folder named "--icons".
    int icons = argc == 3 && !strcmp(argv[1], "--icons");
    if (argc != 2 && !icons) {
        print_usage(stderr);
        return 1;
    }
    DataOut out;
    out.dir = argv[icons ? 2 : 1];
    // Later paths are appended straight onto dir, so it must end in '/'; an empty argument becomes
    // "/".
    if (out.dir.empty() || out.dir.back() != '/') out.dir += '/';
    if (icons) {
        generate_icons(&out, SK_DESKTOP_ID);
        return out.failed ? 1 : 0;
    }
    // Every generator runs even after an earlier one fails; failures collect in out.failed,
    // checked once at the end. generate_archive runs after generate_objects, which adds archive
    // members.
    generate_tracks(&out);
    generate_series(&out);
    generate_shapes(&out);
    generate_objects(&out);
    generate_ground(&out);
    generate_sky(&out);
    generate_pictures(&out);
    generate_sounds(&out);
    generate_bikes(&out);
    generate_fonts(&out);
    generate_hud(&out);
    generate_archive(&out);
    if (out.failed) {
        fprintf(stderr, "skarvex-datagen: writing the data failed\n");
        return 1;
    }
    return 0;
}
