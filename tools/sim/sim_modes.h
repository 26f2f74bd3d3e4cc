// The modes of skarvex-sim, one file each: run takes the arguments after the mode's name
// and returns the exit status; usage prints the mode's options.
#pragma once
#include <cstdio>

int ride_mode_run(int argc, char **argv);
void ride_mode_usage(FILE *out);
int drive_table_mode_run(int argc, char **argv);
void drive_table_mode_usage(FILE *out);
int dyno_mode_run(int argc, char **argv);
void dyno_mode_usage(FILE *out);
int race_mode_run(int argc, char **argv);
void race_mode_usage(FILE *out);
int teach_mode_run(int argc, char **argv);
void teach_mode_usage(FILE *out);
int play_mode_run(int argc, char **argv);
void play_mode_usage(FILE *out);
int time_trial_mode_run(int argc, char **argv);
void time_trial_mode_usage(FILE *out);
int series_mode_run(int argc, char **argv);
void series_mode_usage(FILE *out);
int compare_mode_run(int argc, char **argv);
void compare_mode_usage(FILE *out);
