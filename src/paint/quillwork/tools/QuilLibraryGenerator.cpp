// Build-time tool of the kernel filter set.
//   QuilLibraryGenerator tree <dir>          writes <dir>/.KERNELS with the built-in kernel files
//   QuilLibraryGenerator embed <in> <out.cpp> turns the packed archive into the built-in byte array
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

typedef std::vector<std::pair<int, int>> Offsets;

// main sets g_root before any write. g_files counts the files written and is checked against the
// expected total.
fs::path g_root;
int g_files = 0;

// Six significant digits: 1/9 gives "0.111111" and 2 gives "2", so callers that need a decimal
// point add ".0".
std::string num(double w)
{
    char b[64];
    snprintf(b, sizeof b, "%.6g", w);
    return b;
}

std::string pair(int dx, int dy)
{
    return std::to_string(dx) + " " + std::to_string(dy);
}

// Each kernel file starts with an N record holding the kernel name, then one record per line. The
// path is relative to .KERNELS, and missing directories are created.
void write(const std::string& path, const std::string& name, const std::vector<std::string>& records)
{
    fs::path p = g_root / ".KERNELS" / path;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << "N " << name << "\n";
    for (const std::string& r : records)
        out << r << "\n"; // a blank before the line feed would continue a list
    ++g_files;
}

// The N x N window in column order: dx outer, dy inner.
Offsets window(int n)
{
    // h is the half-width. For n = 5, h = 2 and both offsets run from -2 to 2, giving 25 offsets.
    int h = (n - 1) / 2;
    Offsets o;
    for (int dx = -h; dx <= h; ++dx)
        for (int dy = -h; dy <= h; ++dy)
            o.emplace_back(dx, dy);
    return o;
}

// The 3 x 3 window in row order: dy outer, dx inner.
Offsets rows3()
{
    Offsets o;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            o.emplace_back(dx, dy);
    return o;
}

// The n offsets on a line through the centre. Angle 0 gives (k, 0), 45 gives (k, -k), 90 gives (0,
// k), and any other angle, 135 included, gives (k, k). For n = 3 and angle 45 this is (-1, 1), (0,
// 0), (1, -1).
Offsets line(int n, int angle)
{
    int ux = angle == 90 ? 0 : 1;
    int uy = angle == 0 ? 0 : angle == 45 ? -1 : 1;
    int h = (n - 1) / 2;
    Offsets o;
    for (int k = -h; k <= h; ++k)
        o.emplace_back(k * ux, k * uy);
    return o;
}

int ringPosition(int dx, int dy)
{
    // Positions 0 to 7 go round the eight neighbours in turn, starting at (1, 0). The centre or
    // any offset off the ring gives -1.
    static const int ring[8][2] = {{1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (int r = 0; r < 8; ++r)
        if (ring[r][0] == dx && ring[r][1] == dy)
            return r;
    return -1;
}

// Distance on the ring of eight neighbours.
int ringDistance(int a, int b)
{
    // Adding 8 before the second modulo keeps negative differences in 0..7. For a = 0 and b = 5, d
    // = 3, and 3 is returned.
    int d = ((a - b) % 8 + 8) % 8;
    return d > 4 ? 8 - d : d;
}

// One record per offset. each({{0,0},{1,0}}, "V 1.0") gives "V 1.0 0 0" and "V 1.0 1 0".
std::vector<std::string> each(const Offsets& o, const std::string& head, const std::string& tail = "")
{
    std::vector<std::string> r;
    for (auto [dx, dy] : o)
        r.push_back(head + " " + pair(dx, dy) + tail);
    return r;
}

// Appends the closing record, such as an M line, after the per-offset records.
std::vector<std::string> with(std::vector<std::string> r, const std::string& last)
{
    r.push_back(last);
    return r;
}

void windowFamilies()
{
    for (int n : {3, 5, 7, 9}) {
        const std::string d = std::to_string(n), nn = d + "x" + d;
        const Offsets w = window(n);
        // The mean weight: 1/9 for n = 3 is written as 0.111111.
        const double inv = 1.0 / (n * n);
        write("Smooth/Mean/mean" + nn, "Mean_" + nn, each(w, "V " + num(inv)));

        int h = (n - 1) / 2;
        double sum = 0.0;
        for (auto [dx, dy] : w)
            sum += std::exp(-(double)(dx * dx + dy * dy) / (4.0 * h * h));
        std::vector<std::string> g;
        for (auto [dx, dy] : w)
            g.push_back("V " + num(std::exp(-(double)(dx * dx + dy * dy) / (4.0 * h * h)) / sum) + " " + pair(dx, dy));
        write("Smooth/Gaussian/gaussian" + nn, "Gaussian_" + nn, g);

        // Twice the input minus the smoothed value. The smoothing kernel is referenced by name,
        // and the manager binds that name when the library is loaded.
        write("Sharpen/submean" + nn, "Subtract_Mean_" + nn, {"K -1.0 Mean_" + nn + " 0 0", "V 2.0 0 0"});
        write("Sharpen/subgauss" + nn, "Subtract_Gaussian_" + nn, {"K -1.0 Gaussian_" + nn + " 0 0", "V 2.0 0 0"});
        write("Morphology/Sharpen/submed" + nn, "Subtract_Median_" + nn, {"K -1.0 Median_" + nn + " 0 0", "V 2.0 0 0"});
        // The M fraction written is 0.0 for the erosion files, 1.0 for dilation, 0.5 for median,
        // and 0.25 or 0.75 for the soft variants.
        write("Morphology/erosion" + nn, "Erosion_" + nn, with(each(w, "V 1.0"), "M 0.0"));
        write("Morphology/dilation" + nn, "Dilation_" + nn, with(each(w, "V 1.0"), "M 1.0"));
        write("Morphology/median" + nn, "Median_" + nn, with(each(w, "V 1.0"), "M 0.5"));
        write("Morphology/Soft/erosion" + nn, "Soft_Erosion_" + nn, with(each(w, "V 1.0"), "M 0.25"));
        write("Morphology/Soft/dilation" + nn, "Soft_Dilation_" + nn, with(each(w, "V 1.0"), "M 0.75"));
        // Each term samples the dilation kernel at one window offset, so evaluating this kernel
        // evaluates Dilation_ at every offset before the M record combines them.
        write("Morphology/Opening/open" + nn, "Opening_" + nn, with(each(w, "P 1.0 Dilation_" + nn), "M 0.0"));
        write("Morphology/Closing/clos" + nn, "Closing_" + nn, with(each(w, "P 1.0 Erosion_" + nn), "M 1.0"));
        write("Morphology/Soft/Opening/open" + nn, "Soft_Opening_" + nn,
            with(each(w, "P 1.0 Soft_Dilation_" + nn), "M 0.25"));
        write("Morphology/Soft/Closing/clos" + nn, "Soft_Closing_" + nn,
            with(each(w, "P 1.0 Soft_Erosion_" + nn), "M 0.75"));
        write("Morphology/Edge/" + nn, "Morphology_edges_" + nn,
            {"P 1.0 Dilation_" + nn + " 0 0", "P -1.0 Erosion_" + nn + " 0 0"});
        write("Morphology/Soft/Edge/" + nn, "Soft_Morphology_edges_" + nn,
            {"P 1.0 Soft_Dilation_" + nn + " 0 0", "P -1.0 Soft_Erosion_" + nn + " 0 0"});

        // The first term samples Mean_ at (0, 0) twice, so its factor is the local mean squared.
        // The last record of each pair is inv times the input squared at that offset.
        std::vector<std::string> msd{"P 1.0 Mean_" + nn + " 0 0 0 0"};
        for (auto [dx, dy] : w) {
            msd.push_back("P " + num(-2.0 * inv) + " " + pair(dx, dy) + " Mean_3x3 0 0");
            msd.push_back("P " + num(inv) + " " + pair(dx, dy) + " " + pair(dx, dy));
        }
        write("MSD/msd" + nn, "Mean_squared_difference_" + nn, msd);
    }
    // Twice the input minus the 9x9 soft opening and soft closing.
    write("Morphology/Soft/test", "Select_Small_Objects_9x9",
        {"P 2.0 0 0", "P -1.0 Soft_Opening_9x9 0 0", "P -1.0 Soft_Closing_9x9 0 0"});
}

void directionalFamilies()
{
    // Four sizes times four angles, with six files each, gives 96 files.
    for (int n : {3, 5, 7, 9})
        for (int a : {0, 45, 90, 135}) {
            const std::string s = std::to_string(n) + "_" + std::to_string(a);
            const Offsets l = line(n, a);
            write("Morphology/Direction/Erosion/e_" + s, "Erosion" + s, with(each(l, "P 1.0"), "M 0"));
            write("Morphology/Direction/Dilation/d_" + s, "Dilation" + s, with(each(l, "P 1.0"), "M 1"));
            write("Morphology/Direction/Median/m_" + s, "Median" + s, with(each(l, "P 1.0"), "M 0.5"));
            write("Morphology/Direction/Opening/open_" + s, "Opening" + s,
                with(each(l, "P 1.0 Dilation" + s), "M 0"));
            write("Morphology/Direction/Closing/close_" + s, "Closing" + s,
                with(each(l, "P 1.0 Erosion" + s), "M 1"));
            write("Morphology/Direction/Edge/edge_" + s, "Edge" + s,
                {"P 1.0 Dilation" + s + " 0 0", "P -1.0 Erosion" + s + " 0 0"});
        }
}

// Nine V records in row order, the weight of each neighbour given by its ring position.
std::vector<std::string> ringKernel(double centre, double (*weight)(int k, int r), int k)
{
    std::vector<std::string> r;
    for (auto [dx, dy] : rows3()) {
        double w = (dx == 0 && dy == 0) ? centre : weight(k, ringPosition(dx, dy));
        // num prints whole numbers without a point, so ".0" is appended: 5 becomes "5.0" and -3
        // becomes "-3.0", while 0.111111 is left as it is.
        r.push_back("V " + num(w) + (w == std::floor(w) ? ".0" : "") + " " + pair(dx, dy));
    }
    return r;
}

std::vector<std::string> rowWeights(const std::vector<double>& weights)
{
    std::vector<std::string> r;
    Offsets o = rows3();
    // Weights are indexed in rows3 order with dy outer, so index 4 is the centre. NaN entries get
    // no record, so Sobel_x yields six records.
    for (size_t i = 0; i < o.size(); ++i)
        if (!std::isnan(weights[i]))
            r.push_back("V " + num(weights[i]) + (weights[i] == std::floor(weights[i]) ? ".0" : "") + " "
                + pair(o[i].first, o[i].second));
    return r;
}

void edgeKernels()
{
    const char* stat[3][2] = {{"max", "maximum"}, {"med", "median"}, {"min", "minimum"}};
    const char* frac[3] = {"M 1.0", "M 0.5", "M 0.0"};
    for (int k = 0; k < 8; ++k) {
        write("Edge/Kirsch/" + std::to_string(k), "Kirsch_" + std::to_string(k),
            ringKernel(0.0, [](int k, int r) { return ringDistance(r, k) <= 1 ? 5.0 : -3.0; }, k));
        write("Edge/Compass/" + std::to_string(k), "Compass_" + std::to_string(k),
            ringKernel(-2.0, [](int k, int r) { return ringDistance(r, k) <= 2 ? 1.0 : -1.0; }, k));
    }
    for (int s = 0; s < 3; ++s) {
        std::vector<std::string> kirsch, compass;
        for (int k = 0; k < 8; ++k) {
            // Each composite reads all eight direction kernels at (0, 0) and closes with the M
            // record from the same stat row.
            kirsch.push_back("K 1 Kirsch_" + std::to_string(k) + " 0 0");
            compass.push_back("K 1.0 Compass_" + std::to_string(k) + " 0 0");
        }
        write(std::string("Edge/Kirsch/") + stat[s][0], std::string("Kirsch_") + stat[s][1], with(kirsch, frac[s]));
        write(std::string("Edge/Compass/") + stat[s][0], std::string("Compass_") + stat[s][1], with(compass, frac[s]));
    }
    const double x = NAN; // no record at this position
    write("Edge/laplace4", "Laplace_4", rowWeights({0, 1, 0, 1, -4, 1, 0, 1, 0}));
    write("Edge/laplace8", "Laplace_8", rowWeights({1, 1, 1, 1, -8, 1, 1, 1, 1}));
    write("Edge/sobel_x", "Sobel_x", rowWeights({1, x, -1, 2, x, -2, 1, x, -1}));
    write("Edge/sobel_y", "Sobel_y", rowWeights({1, 2, 1, x, x, x, -1, -2, -1}));
    write("Edge/prewitt_x", "Prewitt_x", rowWeights({1, x, -1, 1, x, -1, 1, x, -1}));
    write("Edge/prewitt_y", "Prewitt_y", rowWeights({1, 1, 1, x, x, x, -1, -1, -1}));
    write("Edge/sobel_mean", "Sobel_mean", {"P 0.5 Sobel_x 0 0", "P 0.5 Sobel_y 0 0"});
    write("Edge/prewitt_mean", "Prewitt_mean", {"P 0.5 Prewitt_x 0 0", "P 0.5 Prewitt_y 0 0"});
    write("Edge/sobel_max", "Sobel_maximum", {"P 1.0 Sobel_x 0 0", "P 1.0 Sobel_y 0 0", "M 1.0"});
    write("Edge/prewitt_max", "Prewitt_maximum", {"P 1.0 Prewitt_x 0 0", "P 1.0 Prewitt_y 0 0", "M 1.0"});
    write("Edge/rc_nw", "Roberts-Cross_NW", {"V 1 0 0", "V -1 1 1"});
    write("Edge/rc_se", "Roberts-Cross_SE", {"V 1 1 0", "V -1 0 1"});
}

void otherKernels()
{
    write("Contrast/sub_laplace4", "Substract_Laplace_4", {"P 1.0 0 0", "P -1.0 Laplace_4 0 0"});
    write("Contrast/sub_laplace8", "Substract_Laplace_8", {"P 1.0 0 0", "P -1.0 Laplace_8 0 0"});
    // One factor samples the input at (0, 0) twice, giving its square. Power_3 samples it three
    // times.
    write("power2", "Power_2", {"P 1.0 0 0 0 0"});
    write("power3", "Power_3", {"P 1.0 0 0 0 0 0 0"});

    // A single term whose one factor has four offsets, so it is the product of those four input
    // samples.
    write("Demo/volterra4", "Volterra_4", {"V 1.0 -1 0 1 0 0 -1 0 1"});
    write("Demo/diffsq4", "Difference_of_squares_4",
        {"P  4.0  0  0  0  0", "P -1.0  0  1  0  1", "P -1.0  0 -1  0 -1", "P -1.0 -1  0 -1  0", "P -1.0  1  0  1  0"});
    write("Demo/diffsq8", "Difference_of_squares_8",
        {"P -1.0 -1 -1 -1 -1", "P -1.0  0 -1  0 -1", "P -1.0  1 -1  1 -1", "P -1.0 -1  0 -1  0",
            "P  8.0  0  0  0  0", "P -1.0  1  0  1  0", "P -1.0 -1  1 -1  1", "P -1.0  0  1  0  1",
            "P -1.0  1  1  1  1"});
    write("Demo/mean4", "Mean4", {"V 0.25 -1  0", "V 0.25  1  0", "V 0.25  0 -1", "V 0.25  0  1"});
    write("Demo/rank8", "Ranking_8_Neighbours",
        {"P 1.0  0  0", "P 1.0 -1 -1", "P 1.0  0 -1", "P 1.0  1 -1", "P 1.0 -1  0", "P 1.0  1  0", "P 1.0 -1  1",
            "P 1.0  0  1", "P 1.0  1  1", "R 0.125"});
    // Refers to Median_3x3 from windowFamilies and Volterra_4 above; the manager binds both by
    // name.
    write("Demo/metafilter", "Meta_Filter", {"K 1.0 Volterra_4 0 0", "K 1.0 Median_3x3 0 0", "M 0.0"});
    write("Demo/Teager/t0", "Teager_0", {"V  1.0  0  0  0  0", "V -1.0  1  0 -1  0"});
    write("Demo/Teager/t45", "Teager_45", {"V  1.0  0  0  0  0", "V -1.0  1 -1 -1  1"});
    write("Demo/Teager/t90", "Teager_90", {"V  1.0  0  0  0  0", "V -1.0  0  1  0 -1"});
    write("Demo/Teager/t135", "Teager_135", {"V  1.0  0  0  0  0", "V -1.0 -1 -1  1  1"});
    write("Demo/Teager/tmax", "Teager_Maximum",
        {"K 1.0 Teager_0   0 0", "K 1.0 Teager_45  0 0", "K 1.0 Teager_90  0 0", "K 1.0 Teager_135 0 0", "M 1.0"});
    write("Demo/Teager/tmed", "Teager_Median",
        {"K 1.0 Teager_0   0 0", "K 1.0 Teager_45  0 0", "K 1.0 Teager_90  0 0", "K 1.0 Teager_135 0 0", "M 0.5"});
    write("Demo/Teager/tmin", "Teager_Minimum",
        {"K 1.0 Teager_0    0 0", "K 1.0 Teager_45   0 0", "K 1.0 Teager_90   0 0", "K 1.0 Teager_135  0 0",
            "M 0.0"});
    write("Demo/Teager/teager4", "Teager_4neighbors", {"V 2.0 0 0 0 0", "V -1.0 0 1 0 -1", "V -1.0 1 0 -1 0"});
    write("Demo/Teager/teager8", "Teager_8neighbors",
        {"V 4.0 0 0 0 0", "V -1.0 0 1 0 -1", "V -1.0 1 0 -1 0", "V -1.0 -1 -1 1 1", "V -1.0 -1 1 1 -1"});
    write("Demo/max4prod", "Max4Prod", {"V 1.0 -1 -1  1  1 -1  1  1 -1", "V 1.0  0  1  0 -1  1  0 -1  0", "M 1.0"});
}

int embed(const char* in, const char* out)
{
    std::ifstream f(in, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // A missing or unreadable input leaves the stream failed but not at end of file, so 1 is
    // returned before the output is opened.
    if (!f.good() && !f.eof())
        return 1;
    std::ofstream o(out, std::ios::binary);
    o << "// Generated from the kernel library at build time.\n#include \"QuilKernelMemoryData.h\"\n\n"
      << "const unsigned char g_uc_KernelMemoryData[] = {";
    for (size_t i = 0; i < bytes.size(); ++i)
        o << (i % 20 ? "" : "\n") << (unsigned)bytes[i] << ",";
    // The length is emitted as a separate constant because the header declares the array without a
    // bound.
    o << "\n};\nconst unsigned int g_ui_KernelMemoryDataLength = " << bytes.size() << ";\n";
    return o.good() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // No argument gives an empty mode, which falls through to the usage message.
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "tree" && argc == 3) {
        g_root = argv[2];
        fs::create_directories(g_root / ".KERNELS");
        windowFamilies();
        directionalFamilies();
        edgeKernels();
        otherKernels();
        // 69 files from windowFamilies (17 per size plus one), 96 from directionalFamilies, 34
        // from edgeKernels and 20 from otherKernels.
        if (g_files != 219) {
            fprintf(stderr, "kernel library: %d files written, 219 expected\n", g_files);
            return 1;
        }
        return 0;
    }
    if (mode == "embed" && argc == 4)
        return embed(argv[2], argv[3]);
    // A wrong mode or argument count exits with 2, apart from the status 1 used for failed writes.
    fprintf(stderr, "usage: %s tree <dir> | embed <archive> <source.cpp>\n", argv[0]);
    return 2;
}
