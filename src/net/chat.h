// What the console hands to the race server and asks of it: chat lines and the racers'
// build fingerprints.
#pragma once
#include <cstdint>

// Queues a chat line to the server as a reliable message (the text is cut to 466
// characters). 1 when queued; 0 without a connection.
int net_send_chat(const char *text);
// How many leading bytes of a racer's 20-byte build fingerprint the server has told us
// (0..20), copied into out.
int net_racer_fingerprint(int slot, uint8_t out[20]);
