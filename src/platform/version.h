// The program's version: what --version prints and the menus and status screen show.
#pragma once

// The build defines SK_VERSION from the project's version.
#ifndef SK_VERSION
#error "SK_VERSION is defined by the build"
#endif

inline const char *program_version() {
    return "Skarvex " SK_VERSION;
}
