// How a racer looks to the others: the names of the chosen items, the plate number and
// the rider's name, as the race server carries them.
#pragma once

enum {
    NET_FIELD_MAX = 63, // characters of a description field or a name
    NET_NUMBER_MAX = 3  // characters of a rider's number
};

struct NetDescription {
    char model[NET_FIELD_MAX + 1];    // bike model
    char gear[NET_FIELD_MAX + 1];     // riding gear
    char graphics[NET_FIELD_MAX + 1]; // bike graphics
    char wheels[NET_FIELD_MAX + 1];   // wheel graphics
    char helmet[NET_FIELD_MAX + 1];   // helmet
    char number[NET_NUMBER_MAX + 1];  // rider's number
    char name[NET_FIELD_MAX + 1];     // rider's name
};
