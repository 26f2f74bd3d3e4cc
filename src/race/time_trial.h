// Time trial: the attempt in progress and its restart.
#pragma once

// 1 while a time-trial session runs.
int time_trial_active();
// Restarts the current attempt.
void restart_time_trial();
// The world tick's time-trial steps: the laps noted before the contacts, the lap
// handling after the tick.
void time_trial_note_laps();
void time_trial_tick();
