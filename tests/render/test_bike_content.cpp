// The generated bike and rider content: every model and paint the catalogue and the rider
// presets name reads, with its detail levels, and the models meet the records' geometry
// (tyre radius, grips, pegs, the rider's hands and soles).
#include "../bike/bike_fixture.h"
#include "bike/bike_hooks.h"
#include "bike/bike_info.h"
#include "data/vfile.h"
#include "image/image.h"
#include "race/rider_presets.h"
#include "render/model.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

struct ModelDeleter {
    void operator()(Model *m) const { model_free(m); }
};
typedef std::unique_ptr<Model, ModelDeleter> ModelPtr;

class BikeContent : public ::testing::Test {
  protected:
    // Runs before every test, ahead of any model or paint read.
    void SetUp() override { point_data_folders(); }
    // Read once per path.
    const Model *get(const std::string &path) {
        // Lets a unique_ptr release a model through model_free rather than delete, so each model
        // read in a test is freed when the fixture's map goes away.
        auto it = models_.find(path);
        if (it == models_.end())
            it = models_.emplace(path, ModelPtr(model_read_file(path.c_str()))).first;
        return it->second.get();
    }
    std::map<std::string, ModelPtr> models_;
};

// Reads the file fully as an RGB PNG only to learn whether it decodes; the image is freed either
// way, so the result is read_png_rgb's, or 0 when the file does not open.
int readable_png(const char *path) {
    VFile *vf = vfile_open(path, "rb");
    if (!vf) return 0;
    Image img;
    image_init(&img);
    int ok = read_png_rgb(vf, &img);
    vfile_close(vf);
    image_free(&img);
    return ok;
}

// Cuts at the last dot, so "@yz250f.png" gives "@yz250f"; with no dot rfind gives npos and the
// whole string comes back.
std::string stem(const char *path) {
    std::string s = path;
    return s.substr(0, s.rfind('.'));
}

int triangles(const Model *m) {
    return model_triangle_count(m);
}

// Vertices of every piece, in the model's frame.
template <class F> void each_vertex(const Model *m, F f) {
    // Positions are packed three floats per vertex, so vertex 2 reads entries 6, 7 and 8.
    for (const ModelPiece &p : m->pieces)
        for (int v = 0; v < p.vertex_count; v++)
            f(V3{p.positions[v * 3], p.positions[v * 3 + 1], p.positions[v * 3 + 2]});
}

TEST_F(BikeContent, EveryModelAndPaintOfTheRecordsReadsWithItsLevels) {
    const char *const *names = vfile_list_names();
    ASSERT_NE(names, nullptr);
    const BikeInfo *all = bike_catalogue();
    std::set<std::string> paints;
    for (int k = 0; k < BIKE_MODEL_COUNT; k++) {
        const BikeFiles &f = all[k].files;
        const char *models[] = {f.frame_model,       f.fork_upper_model,  f.fork_lower_model,
                                f.swingarm_model,    f.front_wheel_model, f.rear_wheel_model,
                                f.rider_head_model,  f.rider_body_model,  f.rider_body_fp_model,
                                f.side_plates_model, f.front_plate_model, f.rider_plate_model};
        // Twelve model paths per catalogue entry, the first-person body included.
        for (const char *path : models) {
            SCOPED_TRACE(path);
            const Model *m = get(path);
            ASSERT_NE(m, nullptr);
            // Each model must have exactly two reduced levels, at 16 and 64, and neither may have
            // more triangles than the full model.
            std::vector<ModelLevelFile> levels = model_level_files(path, names);
            ASSERT_EQ(levels.size(), 2u);
            EXPECT_FLOAT_EQ(levels[0].distance, 16);
            EXPECT_FLOAT_EQ(levels[1].distance, 64);
            for (const ModelLevelFile &l : levels) {
                const Model *level = get(l.path);
                ASSERT_NE(level, nullptr) << l.path;
                EXPECT_LE(triangles(level), triangles(m)) << l.path;
            }
            // Reflective pieces come last, so the lit pass stops at the first of them.
            int seen_reflective = 0;
            // Once a piece with shininess -1 is seen, every later piece must also be -1:
            // shininesses 32, -1, 32 fail at the third piece.
            for (const ModelPiece &p : m->pieces) {
                if (p.shininess == -1) seen_reflective = 1;
                EXPECT_TRUE(p.shininess == -1 || !seen_reflective);
            }
        }
        for (const char *paint :
             {f.bike_texture, f.wheel_texture, f.helmet_texture, f.rider_texture}) {
            // Each paint brings its normal and specular maps, so "@yz250f.png" also asks for
            // "@yz250f_norm.png" and "@yz250f_spec.png"; the set drops paints that several bikes
            // share.
            paints.insert(paint);
            paints.insert(stem(paint) + "_norm.png");
            paints.insert(stem(paint) + "_spec.png");
        }
        // The two alternatives of the paint's prefix ("@yz250f.png" -> "@yz250f-alt1.png").
        paints.insert(stem(f.bike_texture) + "-alt1.png");
        paints.insert(stem(f.bike_texture) + "-alt2.png");
    }
    for (int k = 0; k < RIDER_PRESET_COUNT; k++) {
        const RiderPreset *p = rider_preset(k);
        // Presets may leave a paint null, and a null paint is not checked.
        for (const char *paint : {p->body, p->helmet, p->bike, p->wheels})
            if (paint) paints.insert(paint);
        // A preset's paint never asks for model variants that do not exist.
        char first[512], second[512];
        if (p->bike) {
            // Asking for variants of the frame with the preset's bike paint must give 0.
            EXPECT_EQ(model_variant_paths("@x_frame.qm", p->bike, first, second, sizeof first), 0);
        }
    }
    for (const std::string &paint : paints) EXPECT_TRUE(readable_png(paint.c_str())) << paint;

    // Every model in the data, the tracks' statues included, reads.
    int count = 0;
    // The name list ends at a null entry; a ".gz" suffix is dropped first, so "x.qm.gz" is read as
    // "@x.qm".
    for (const char *const *n = names; *n; n++) {
        std::string name = *n;
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0)
            name.erase(name.size() - 3);
        if (name.size() < 3 || name.compare(name.size() - 3, 3, ".qm") != 0) continue;
        EXPECT_NE(get("@" + name), nullptr) << name;
        count++;
    }
    // More than 84 models must have been read.
    EXPECT_GT(count, 28 * 3);
}

TEST_F(BikeContent, ModelsMeetTheRecordsGeometry) {
    const BikeInfo &in = *default_bike_info();
    // Tyres: the outer radius is ring plus section radius.
    const WheelInfo *wheels[2] = {&in.front_wheel, &in.rear_wheel};
    const char *wheel_models[2] = {in.files.front_wheel_model, in.files.rear_wheel_model};
    for (int k = 0; k < 2; k++) {
        const Model *m = get(wheel_models[k]);
        ASSERT_NE(m, nullptr);
        double outer = 0;
        // The radius is taken in the y-z plane, so the wheel turns about the x axis; only the
        // farthest vertex counts.
        each_vertex(m, [&](V3 v) { outer = std::fmax(outer, std::sqrt(v.y * v.y + v.z * v.z)); });
        EXPECT_NEAR(outer, wheels[k]->ring_radius + wheels[k]->section_radius, 0.02)
            << wheel_models[k];
    }
    const BikeInfo *all = bike_catalogue();
    std::set<std::string> done;
    for (int k = 0; k < BIKE_MODEL_COUNT; k++) {
        const BikeInfo &b = all[k];
        // Bikes that share a frame model are checked once.
        if (!done.insert(b.files.frame_model).second) continue;
        // The grips: the bar's rubber is centred on each grip point.
        const Model *fork = get(b.files.fork_upper_model);
        const Model *frame = get(b.files.frame_model);
        ASSERT_TRUE(fork && frame) << b.name;
        for (int side = 0; side < 2; side++) {
            V3 grip = v3(b.grip_point[side]), peg = v3(b.foot_peg_point[side]);
            // The bounds start inverted, so when no vertex is near the grip, lo stays above hi and
            // the assert below stops before the centres are compared.
            double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
            each_vertex(fork, [&](V3 v) {
                // Only vertices within 0.02 of the grip's x plane and within 0.3 of the grip point
                // count.
                if (std::fabs(v.x - grip.x) > 0.02 || length(v - grip) > 0.3) return;
                lo[0] = std::fmin(lo[0], v.y), hi[0] = std::fmax(hi[0], v.y);
                lo[1] = std::fmin(lo[1], v.z), hi[1] = std::fmax(hi[1], v.z);
            });
            ASSERT_LT(lo[0], hi[0]) << b.name << " grip " << side;
            EXPECT_NEAR((lo[0] + hi[0]) / 2, grip.y, 0.02) << b.name;
            EXPECT_NEAR((lo[1] + hi[1]) / 2, grip.z, 0.02) << b.name;
            // The pegs: a peg's top carries the boot at the peg point.
            double top = -1e9, zl = 1e9, zh = -1e9;
            each_vertex(frame, [&](V3 v) {
                if (std::fabs(v.x - peg.x) > 0.02 || length(v - peg) > 0.3) return;
                top = std::fmax(top, v.y), zl = std::fmin(zl, v.z), zh = std::fmax(zh, v.z);
            });
            EXPECT_NEAR(top, peg.y, 0.02) << b.name << " peg " << side;
            EXPECT_NEAR((zl + zh) / 2, peg.z, 0.02) << b.name << " peg " << side;
        }
    }
    // The rider: hands end at the forearms' ends, boot soles at the shins'; nine bones.
    const Model *rider = get(in.files.rider_body_model);
    ASSERT_NE(rider, nullptr);
    EXPECT_EQ(rider->bone_count, 9);
    // The reach is the largest |x| of the whole body and the sole its lowest y.
    double reach = 0, sole = 1e9;
    each_vertex(rider, [&](V3 v) {
        reach = std::fmax(reach, std::fabs(v.x)), sole = std::fmin(sole, v.y);
    });
    const float(*rest)[3] = in.rider_skeleton;
    // The hands must end a forearm's length out from skeleton point 1's x, and the soles a shin's
    // length below point 5's y.
    EXPECT_NEAR(reach, rest[1][0] + in.forearm, 0.02);
    EXPECT_NEAR(sole, rest[5][1] - in.shin, 0.02);
}

TEST_F(BikeContent, TriangleBudgetAndLevels) {
    const BikeInfo &in = *default_bike_info();
    const BikeFiles &f = in.files;
    const char *models[] = {f.frame_model,       f.fork_upper_model,  f.fork_lower_model,
                            f.swingarm_model,    f.front_wheel_model, f.rear_wheel_model,
                            f.rider_head_model,  f.rider_body_model,  f.side_plates_model,
                            f.front_plate_model, f.rider_plate_model};
    // Entry 0 sums the full models, entries 1 and 2 their levels at 16 and at 64.
    int total[3] = {0, 0, 0};
    for (const char *path : models) {
        const Model *m = get(path);
        ASSERT_NE(m, nullptr) << path;
        // The list leaves out the first-person body, which is drawn instead of the body.
        std::vector<ModelLevelFile> levels = model_level_files(path, vfile_list_names());
        ASSERT_EQ(levels.size(), 2u);
        total[0] += triangles(m);
        for (int k = 0; k < 2; k++) total[k + 1] += triangles(get(levels[k].path));
    }
    printf("bike and rider triangles: %d, at 16 ft %d, at 64 ft %d\n", total[0], total[1],
           total[2]);
    EXPECT_LT(total[0], 7500);
    // The levels must stay under 40% and 20% of the full count: at 7000 full triangles, under 2800
    // and 1400.
    EXPECT_LT(total[1], total[0] * 0.4);
    EXPECT_LT(total[2], total[0] * 0.2);
}

} // namespace
