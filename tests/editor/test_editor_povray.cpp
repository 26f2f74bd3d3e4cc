// The POV-Ray export rendered: rabbithill saved and exported into a scratch home folder, a
// small scene round "track.pov" seen straight down with the ground coloured by its height,
// rendered by povray, and the picture's brightness compared with the terrain's heights.
#include "data/vfile.h"
#include "editor/editor_gradient.h"
#include "editor/editor_pov.h"
#include "image/image.h"
#include "track/shape_file.h"
#include "track/terrain.h"
#include "track/track.h"
#include "track/track_load.h"
#include "shipped_track_fixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The povray program on the search path, or "" when it is not installed.
std::string find_povray() {
    const char *path = getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string exe = (dir.empty() ? "." : dir) + "/povray";
        if (access(exe.c_str(), X_OK) == 0) return exe;
    }
    return "";
}

std::string read_text(const std::string &path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Copies a virtual file (from the game folder or its archive) to a real path.
int copy_out(const std::string &from, const std::string &to) {
    VFile *vf = vfile_open(from.c_str(), "rb");
    if (!vf) return 0;
    std::string cmd = "mkdir -p '" + to.substr(0, to.rfind('/')) + "'";
    FILE *f = system(cmd.c_str()) == 0 ? fopen(to.c_str(), "wb") : nullptr;
    int ok = f != nullptr;
    unsigned char buf[8192];
    size_t n;
    while (f && (n = vfile_read(vf, buf, sizeof buf)) > 0) ok &= fwrite(buf, 1, n, f) == n;
    if (f) ok &= fclose(f) == 0;
    vfile_close(vf);
    return ok;
}

// Ranks from 1 up, ties sharing the mean of their ranks.
std::vector<double> ranks(const std::vector<double> &v) {
    std::vector<size_t> order(v.size());
    for (size_t k = 0; k < v.size(); k++) order[k] = k;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return v[a] < v[b]; });
    std::vector<double> r(v.size());
    for (size_t i = 0; i < order.size();) {
        size_t j = i;
        while (j + 1 < order.size() && v[order[j + 1]] == v[order[i]]) j++;
        for (size_t k = i; k <= j; k++) r[order[k]] = (i + j) / 2.0 + 1;
        i = j + 1;
    }
    return r;
}

double correlation(const std::vector<double> &a, const std::vector<double> &b) {
    double ma = 0, mb = 0;
    for (size_t k = 0; k < a.size(); k++) ma += a[k], mb += b[k];
    ma /= a.size(), mb /= b.size();
    double sab = 0, saa = 0, sbb = 0;
    for (size_t k = 0; k < a.size(); k++) {
        sab += (a[k] - ma) * (b[k] - mb);
        saa += (a[k] - ma) * (a[k] - ma);
        sbb += (b[k] - mb) * (b[k] - mb);
    }
    return sab / std::sqrt(saa * sbb);
}

using PovRender = ShippedTrackTest;

const int kSide = 160; // pixels of the square render

// The scene round the export: an orthographic camera straight down over the whole ground
// (+x to the right, +z up the picture), the ground lit by nothing but its own colour, black
// at the lowest height and white at the highest, each billboard a small box and the
// statues as exported.
std::string wrapper_scene(const Terrain &t, const std::set<std::string> &billboard_macros) {
    double e = t.extent, lo = t.min_height, hi = t.max_height, span = hi - lo;
    double top = hi + 200;
    char buf[1024];
    std::string s = "#version 3.7;\nglobal_settings { assumed_gamma 1.0 }\n";
    snprintf(buf, sizeof buf,
             "camera { orthographic location <%f, %f, %f> direction <0, -1, 0>\n"
             "\tright <%f, 0, 0> up <0, 0, %f> }\n"
             "light_source { <%f, %f, %f> rgb 1 }\n",
             e / 2, top, e / 2, e, e, e / 2, top + 1000, e / 2);
    s += buf;
    for (const std::string &m : billboard_macros)
        s += "#macro " + m +
             "()\n\tbox { <-1, 0, -1>, <1, 8, 1> pigment { rgb <0.2, 0.4, 0.1> } }\n#end\n";
    s += "#include \"track.pov\"\n";
    // A gradient repeats every unit: stretched a little past the heights so the highest
    // ground does not wrap round to black.
    snprintf(buf, sizeof buf,
             "object { ground\n\tpigment { gradient y color_map { [0 rgb 0] [1 rgb 1] }\n"
             "\t\tscale <1, %f, 1> translate <0, %f, 0> }\n"
             "\tfinish { ambient 1 diffuse 0 } }\n",
             span * 1.01, lo - span * 0.005);
    s += buf;
    s += "object { statues }\nobject { billboards }\n";
    return s;
}

TEST_F(PovRender, BrightnessFollowsTheHeights) {
    std::string povray = find_povray();
    if (povray.empty())
        GTEST_SKIP() << "povray is not installed (scripts/deps.sh installs it): the render of "
                        "track.pov is not checked";
    // The export alone, into a home copy that holds nothing else: it brings its own
    // height picture.
    std::string status;
    ASSERT_EQ(editor_export_pov(track_.get(), &status), 1) << status;
    struct stat terrain_png;
    EXPECT_NE(stat((home_ + "/terrain.png").c_str(), &terrain_png), 0);
    std::string pov = read_text(home_ + "/track.pov");
    ASSERT_FALSE(pov.empty());
    // The statues' textures beside the scene, where the export's relative paths find them.
    std::regex image_map("image_map \\{ (png|ppm) \"([^\"]+)\"\\}");
    int statues = 0;
    for (auto it = std::sregex_iterator(pov.begin(), pov.end(), image_map);
         it != std::sregex_iterator(); ++it, statues++) {
        std::string rel = (*it)[2];
        struct stat st;
        if (stat((home_ + "/" + rel).c_str(), &st) != 0) {
            ASSERT_EQ(copy_out("@" + rel, home_ + "/" + rel), 1) << rel;
        }
    }
    EXPECT_GT(statues, 0);
    std::set<std::string> macros;
    std::regex call("\n\t(\\w+)\\(\\)\n");
    for (auto it = std::sregex_iterator(pov.begin(), pov.end(), call); it != std::sregex_iterator();
         ++it)
        macros.insert((*it)[1]);
    EXPECT_FALSE(macros.empty());
    const Terrain &t = track_->terrain;
    {
        std::ofstream scene(home_ + "/scene.pov");
        scene << wrapper_scene(t, macros);
    }
    std::string cmd = "cd '" + home_ + "' && '" + povray + "' +Iscene.pov +Orender.png +FN +W" +
                      std::to_string(kSide) + " +H" + std::to_string(kSide) +
                      " -D +A0.0 -P +WT2 > povray.log 2>&1";
    auto start = std::chrono::steady_clock::now();
    int rc = system(cmd.c_str());
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << read_text(home_ + "/povray.log");
    RecordProperty("povray_seconds", std::to_string(seconds));
    EXPECT_LT(seconds, 60);

    Image img;
    image_init(&img);
    VFile *vf = vfile_open((home_ + "/render.png").c_str(), "rb");
    ASSERT_NE(vf, nullptr);
    ASSERT_EQ(read_png_rgb(vf, &img), 1) << image_error();
    vfile_close(vf);
    std::unique_ptr<Image, void (*)(Image *)> hold(&img, image_free);
    ASSERT_EQ(img.width, kSide);
    ASSERT_EQ(img.height, kSide);
    auto brightness = [&](int px, int py) {
        const unsigned char *p = img.pixels + ((size_t)py * img.width + px) * img.components;
        return (p[0] + p[1] + p[2]) / 3.0;
    };
    // Not blank: dark and light ground both.
    double darkest = 255, lightest = 0;
    for (int py = 0; py < kSide; py++)
        for (int px = 0; px < kSide; px++) {
            darkest = std::min(darkest, brightness(px, py));
            lightest = std::max(lightest, brightness(px, py));
        }
    EXPECT_LT(darkest, 60);
    EXPECT_GT(lightest, 200);

    // A grid of samples away from statues and billboards, which stand over the ground.
    std::vector<std::pair<float, float>> objects;
    for (const Statue &s : track_->objects.statues) objects.push_back({s.x, s.z});
    for (const Billboard &b : track_->objects.billboards)
        if (b.texture_name) objects.push_back({b.x, b.z});
    std::vector<double> seen, heights;
    double e = t.extent;
    for (int py = 2; py < kSide; py += 5) {
        for (int px = 2; px < kSide; px += 5) {
            float x = (float)((px + 0.5) / kSide * e), z = (float)(e - (py + 0.5) / kSide * e);
            int clear = 1;
            for (const auto &o : objects) clear &= std::hypot(o.first - x, o.second - z) > 30;
            if (!clear) continue;
            seen.push_back(brightness(px, py));
            heights.push_back(terrain_height(&t, x, z));
        }
    }
    ASSERT_GT(seen.size(), 300u);
    double rho = correlation(ranks(seen), ranks(heights));
    RecordProperty("rank_correlation", std::to_string(rho));
    EXPECT_GT(rho, 0.9) << seen.size() << " samples";
    size_t high = std::max_element(heights.begin(), heights.end()) - heights.begin();
    size_t low = std::min_element(heights.begin(), heights.end()) - heights.begin();
    EXPECT_GT(seen[high], seen[low] + 100);
}

} // namespace
