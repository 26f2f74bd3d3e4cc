// The value setters of skarvex-sim's own options: track and model names, physics.
#include "sim_options.h"
#include "bike/bike.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// A track name: anything but empty.
int set_track(std::string *field, const char *v, std::string *e) {
    if (!v[0]) {
        *e = "empty track name";
        return 0;
    }
    *field = v;
    return 1;
}

// A catalogue model's name; a bad one lists the models when asked to.
int set_model(std::string *field, const char *v, int list_models, std::string *e) {
    if (find_bike_info(v)) {
        *field = v;
        return 1;
    }
    *e = list_models ? "no such model; the models are:" : "no such model";
    for (int k = 0; list_models && k < BIKE_MODEL_COUNT; k++)
        *e += std::string(" ") + bike_catalogue()[k].name;
    return 0;
}

int set_physics(int *arcade, const char *v, std::string *e) {
    if (strcmp(v, "arcade") && strcmp(v, "normal")) {
        *e = "not one of arcade, normal";
        return 0;
    }
    *arcade = !strcmp(v, "arcade");
    return 1;
}
