// What the race-server client reaches of the game: tracks, the session, the local bike,
// the settings and the menus.
#pragma once

// Fills g_net_host and the race's network hooks (start-up step 1).
void net_host_attach();
// Start-up step 25 with "--connect": the fake-lag settings, the password and the address.
void net_host_connect(const char *address, const char *password, double fake_lag_seconds,
                      int fake_loss);
