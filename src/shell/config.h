// The "config" settings file: read at start-up, rewritten whole and safely at shutdown;
// the per-kind value setters the console shares.
#pragma once
#include <cstddef>
#include <string>

struct SettingRecord;
struct Binding;
struct BikeSetup;
struct Bike;
struct VFile;

enum {
    CONFIG_LINE_MAX = 1023, // characters of a line; the rest of a longer one is dropped
    BINDING_NAME_MAX = 255, // characters of a key or axis name a binding takes
};

// Reads "@config" over the current values; a missing file leaves them. 1 when read.
int read_config();
// Applies every line of an open file (the reading rules and their log lines).
void read_config_from(VFile *vf);
// The whole file as write_config writes it.
std::string config_text();
// Replaces "@config" through a temporary file; on any failure the old file stays, the
// temporary is removed and the reason is logged. 1 when written.
int write_config();
// Set only by tests: when 0 or more, the write fails after that many bytes, as a full
// disk would. -1 (off) in the game.
extern long g_config_fail_at_byte;

// Applies one "key=value" pair by its record's kind and the special rules. line is the
// file line number for the log (0: not from the file). 1 when the value was taken as it
// was, 0 when it was refused, cut or clamped (each logged).
int apply_config_value(const char *key, const char *value, int line);

// The per-kind setters. Each returns 1 when the value was taken.
int set_choice_by_text(const SettingRecord *r, const char *text);
// "%f" through the formatted reader, clamped into the range; 0 when it is not a finite
// number (nothing stored). *clamped (when given) tells whether the clamp changed it.
int set_number_from_text(const SettingRecord *r, const char *text, int *clamped = nullptr);
// Copies at most the record's maximum length; 0 when the text had to be cut.
int set_text(const SettingRecord *r, const char *text);
// The binding text form; a refused form (a bad range, an empty axis name, a name longer
// than BINDING_NAME_MAX) keeps b as it was.
int parse_binding(Binding *b, const char *text);

// A finite number read with the formatted reader's "%f" (as a double); 0 otherwise.
int scan_number(const char *text, double *out);
// An int read with the formatted reader's "%d"; 0 otherwise.
int scan_int(const char *text, int *out);

// The riding aids and the bike setup of the settings, for apply_setup.
void bike_setup_from_settings(BikeSetup *out);
// The settings' setup applied to a bike (the local rider's, after every reset).
void apply_settings_setup(Bike *bike);
