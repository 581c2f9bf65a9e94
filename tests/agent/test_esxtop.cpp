// The esxtop batch parser of the usage sample, as a pure function over
// recorded and built outputs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "collector.h"

namespace {

// Feeds esxtop batch text to the collector's parser and checks the figures it gives back, with
// loads and CPU times in hundredths. Built cases list name and value pairs, batch() turns them
// into a header line and a value line, and parse() hands the text over; the recorded cases read
// whole files of the simulated hosts instead. Column order carries meaning, because the CPU count
// comes from where the counter groups stand, so the order in which a test adds its columns is part
// of what it checks. The later tests press the limits: 128 CPUs, the int range and malformed text.
struct Col {
    std::string name;
    std::string value;
};

// Header line of quoted, comma-ended names, then the value line.
std::string batch(const std::vector<Col> &cols) {
    // The header keeps a comma after its last name, so the line feed becomes the start of the
    // first value token. The values have commas only between them. The parser relies on this
    // difference, see ValueNumberingStartsAtTheLineFeedToken.
    std::string head, vals;
    for (const Col &c : cols)
        head += "\"" + c.name + "\",";
    for (size_t i = 0; i < cols.size(); i++)
        vals += (i ? "," : "") + std::string("\"") + cols[i].value + "\"";
    return head + "\n" + vals + "\n";
}

oxu_usage parse(const std::string &text) {
    // Nothing is cleared here, so the zeros that tests expect for absent columns must come from
    // the parser or from the type itself.
    oxu_usage u;
    // The length goes along with the pointer, so text with zero bytes in it, as in
    // BadInputNeverOverflows, is passed on whole.
    oxu_parse_esxtop_text(text.data(), text.size(), &u);
    return u;
}

// n CPUs of one counter plus its total column.
void add_cpus(std::vector<Col> &cols, const char *counter, int n, int base) {
    // CPU i gets the value base + i and a quarter: base 10 gives 10.25 and 11.25, which parse to
    // 1025 and 1125. A wrong offset into the group therefore shows in the number.
    for (int i = 0; i < n; i++)
        cols.push_back({"\\\\h\\Physical Cpu(" + std::to_string(i) + ")\\" + counter,
                        std::to_string(base + i) + ".25"});
    // The total column makes a group n + 1 columns wide. Its 99.99 would show up as 9999 if it
    // were taken for a CPU.
    cols.push_back({std::string("\\\\h\\Physical Cpu(_Total)\\") + counter, "99.99"});
}

// A file that cannot be opened gives an empty string, which the caller has to check for.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

// The expected loads are in hundredths, so 125 stands for 1.25, and so are the three lists of CPU
// figures. The lists have one entry per CPU, without the total column.
TEST(Esxtop, RecordedOutputOfEachHostType) {
    struct Case {
        const char *file;
        int total, free_, kernel, nonKernel, cos, krsvd, kursvd, load1, load5, load15, cpus;
        std::vector<int> used, util, core;
    } cases[] = {
        {"default/outputs/esxtop_-c__opt_qz_qz-oxu_qz-esxtoprc_-b_-n_1.txt",
         65523,
         51234,
         1024,
         13265,
         0,
         2048,
         61402,
         5,
         12,
         125,
         4,
         {1015, 1125, 1235, 1345},
         {2015, 2125, 2235, 2345},
         {3015, 3125, 3235, 3345}},
        {"classic/outputs/esxtop_-c__usr_lib_ext_qz_qz-oxu_qz-esxtoprc_-b_-n_1.txt",
         32758,
         20111,
         812,
         11835,
         800,
         1500,
         30458,
         31,
         42,
         50,
         2,
         {4000, 4101},
         {5000, 5101},
         {6000, 6101}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string text = read_file(std::string(QZ_TEST_SOURCE_DIR) + "/sim/hosts/" + c.file);
        // Stops here when the recording is missing, as an empty text would only produce a row of
        // misleading zero figures below.
        ASSERT_FALSE(text.empty());
        oxu_usage u = parse(text);
        EXPECT_EQ(u.totalMBytes, c.total);
        EXPECT_EQ(u.freeMBytes, c.free_);
        EXPECT_EQ(u.kernelMBytes, c.kernel);
        EXPECT_EQ(u.nonKernelMBytes, c.nonKernel);
        EXPECT_EQ(u.cosMBytes, c.cos);
        EXPECT_EQ(u.krsvdMBytes, c.krsvd);
        EXPECT_EQ(u.kursvdMBytes, c.kursvd);
        EXPECT_EQ(u.loadavg1, c.load1);
        EXPECT_EQ(u.loadavg5, c.load5);
        EXPECT_EQ(u.loadavg15, c.load15);
        // An assertion that ends the test, because the count bounds the array ranges read below.
        ASSERT_EQ(u.cpus, c.cpus);
        EXPECT_EQ(u.cores, c.cpus);
        EXPECT_EQ(std::vector<int>(u.cpuUsed, u.cpuUsed + u.cpus), c.used);
        EXPECT_EQ(std::vector<int>(u.cpuUtil, u.cpuUtil + u.cpus), c.util);
        EXPECT_EQ(std::vector<int>(u.coreUtil, u.coreUtil + u.cores), c.core);
    }
}

// The second load and memory columns stand under another object name and still win: 2.50 becomes
// 250 and 200 replaces 100. For the CPU groups the first column found fixes where reading starts.
TEST(Esxtop, LoadAndMemoryColumnsTakeTheLastMatchCpuColumnsTheFirst) {
    std::vector<Col> cols = {{"time", "x"},
                             {"\\\\h\\Cpu Load (1 Minute Avg)", "1.00"},
                             {"\\\\h\\Memory\\Machine MBytes", "100"},
                             {"\\\\h\\Other\\Cpu Load (1 Minute Avg)", "2.50"},
                             {"\\\\h\\Other\\Machine MBytes", "200"}};
    add_cpus(cols, "% Processor Time", 2, 10);
    add_cpus(cols, "% Processor Time", 3, 70); // a second group: not the CPUs
    add_cpus(cols, "% Util Time", 2, 20);
    add_cpus(cols, "% Util Time", 2, 80);
    oxu_usage u = parse(batch(cols));
    // The used-time groups take 3 + 4 = 7 columns, and leaving out the last one, a total, gives 6
    // CPUs.
    EXPECT_EQ(u.loadavg1, 250);
    EXPECT_EQ(u.totalMBytes, 200);
    // CPUs = the columns between the first used-time column and the column
    // before the first utilisation column: here both groups of used time.
    EXPECT_EQ(u.cpus, 2 + 1 + 3);
    EXPECT_EQ(u.cpuUsed[0], 1025);
    EXPECT_EQ(u.cpuUtil[0], 2025);
    EXPECT_EQ(u.cpuUtil[1], 2125);
}

// All seven values differ, so a mix-up can be told from the number. "NonKernel MBytes" ends in the
// name of the kernel column, and as the last match wins, a loose comparison would leave 22 in
// kernelMBytes.
TEST(Esxtop, MemoryNamesAreToldApart) {
    // "NonKernel MBytes" and the reserved columns must not count as the
    // kernel column, nor "Free MBytes" of another object as free memory.
    oxu_usage u = parse(batch({{"t", "0"},
                               {"\\\\h\\Memory\\Kernel MBytes", "11"},
                               {"\\\\h\\Memory\\NonKernel MBytes", "22"},
                               {"\\\\h\\Memory\\Kernel Reserved MBytes", "33"},
                               {"\\\\h\\Memory\\Kernel Unreserved MBytes", "44"},
                               {"\\\\h\\Swap\\Free MBytes", "55"},
                               {"\\\\h\\Memory\\Free MBytes", "66"},
                               {"\\\\h\\Memory\\Console MBytes", "77"}}));
    EXPECT_EQ(u.kernelMBytes, 11);
    EXPECT_EQ(u.nonKernelMBytes, 22);
    EXPECT_EQ(u.krsvdMBytes, 33);
    EXPECT_EQ(u.kursvdMBytes, 44);
    EXPECT_EQ(u.freeMBytes, 66);
    EXPECT_EQ(u.cosMBytes, 77);
}

TEST(Esxtop, ValueNumberingStartsAtTheLineFeedToken) {
    // The header's last column is not ended by a comma: that token and the
    // first value form one token that does not begin with the line feed, so
    // the header goes on and no value line is recognised.
    std::string joined = "\"t\",\"\\\\h\\Memory\\Machine MBytes\"\n\"v\",\"512\"\n";
    EXPECT_EQ(parse(joined).totalMBytes, 0);

    // Comma-ended header: value 1 is the line-feed token, value 2 the column 2.
    std::string ok = "\"t\",\"\\\\h\\Memory\\Machine MBytes\",\n\"v\",\"512\"\n";
    EXPECT_EQ(parse(ok).totalMBytes, 512);

    // A column of interest in position 1 is read from the line-feed token.
    std::string first = "\"\\\\h\\Memory\\Machine MBytes\",\n\"640\",\"1\"\n";
    EXPECT_EQ(parse(first).totalMBytes, 640);
}

// With "t" in position 1 and three columns per group, used time starts at 2 and utilisation at 6,
// so 6 - 2 - 1 = 3 CPUs. Without a utilisation column there is no end to count to, and the cores
// drop to 0 as well. Core columns count only when they come after utilisation.
TEST(Esxtop, CpuAndCoreCounts) {
    struct Case {
        const char *what;
        int used, util, core;
        bool coreFirst;
        int cpus, cores;
    } cases[] = {
        {"all three groups", 3, 3, 3, false, 3, 3},
        {"no utilisation column", 3, 0, 3, false, 0, 0},
        {"cores before utilisation", 3, 3, 3, true, 3, 0},
        {"no core column", 2, 2, 0, false, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Col> cols = {{"t", "0"}};
        // Placing the cores first moves both other groups by the same distance, so the CPU count
        // stays 3 while the core count becomes 0.
        if (c.coreFirst && c.core)
            add_cpus(cols, "% Core Util Time", c.core, 30);
        if (c.used)
            add_cpus(cols, "% Processor Time", c.used, 10);
        if (c.util)
            add_cpus(cols, "% Util Time", c.util, 20);
        if (!c.coreFirst && c.core)
            add_cpus(cols, "% Core Util Time", c.core, 30);
        oxu_usage u = parse(batch(cols));
        EXPECT_EQ(u.cpus, c.cpus);
        EXPECT_EQ(u.cores, c.cores);
        // Runs no rounds where no cores are expected. Otherwise core 1, written as 31.25, must
        // read 3125.
        for (int i = 0; i < u.cores; i++)
            EXPECT_EQ(u.coreUtil[i], (30 + i) * 100 + 25);
    }
}

// The count is the distance between the first two group columns less one. The first layout gives 2
// - 3 - 1 = -2 and the last 3 - 2 - 1 = 0; neither may be used as a length.
TEST(Esxtop, AbsurdColumnPositionsGiveNoCpus) {
    std::vector<std::vector<Col>> layouts;
    // utilisation before used time
    layouts.push_back({{"t", "0"},
                       {"\\\\h\\Physical Cpu(0)\\% Util Time", "1"},
                       {"\\\\h\\Physical Cpu(0)\\% Processor Time", "2"}});
    // utilisation without any used-time column
    layouts.push_back(
        {{"t", "0"}, {"a", "1"}, {"b", "1"}, {"\\\\h\\Physical Cpu(0)\\% Util Time", "1"}});
    // utilisation right after the first used-time column
    layouts.push_back({{"t", "0"},
                       {"\\\\h\\Physical Cpu(0)\\% Processor Time", "1"},
                       {"\\\\h\\Physical Cpu(0)\\% Util Time", "1"}});
    for (const auto &cols : layouts) {
        oxu_usage u = parse(batch(cols));
        EXPECT_EQ(u.cpus, 0);
        EXPECT_EQ(u.cores, 0);
        // The used-time values 2 and 1 stand in the text, yet they must not be copied when the
        // count is 0.
        EXPECT_EQ(u.cpuUsed[0], 0);
    }
}

// The bound limits what is stored, not where the groups are found: entry 127 of each array must
// still come from its own group, as 127.25, 1127.25 and 2127.25.
TEST(Esxtop, MoreThan128CpusAreBounded) {
    std::vector<Col> cols = {{"t", "0"}};
    add_cpus(cols, "% Processor Time", 200, 0);
    add_cpus(cols, "% Util Time", 200, 1000);
    add_cpus(cols, "% Core Util Time", 200, 2000);
    oxu_usage u = parse(batch(cols));
    EXPECT_EQ(u.cpus, OXU_MAX_CPUS);
    EXPECT_EQ(u.cores, OXU_MAX_CPUS);
    EXPECT_EQ(u.cpuUsed[127], 12725);
    EXPECT_EQ(u.cpuUtil[127], 112725);
    EXPECT_EQ(u.coreUtil[127], 212725);
}

// Digits after the second decimal are cut, not rounded, so 3.456789 gives 345. The sign survives a
// whole part of zero, as -0.25 gives -25, and a value too large for an int stops at 2147483647.
TEST(Esxtop, Hundredths) {
    struct Case {
        const char *value;
        int expect;
    } cases[] = {
        {"12.34", 1234},   {"7", 700},     {"0.5", 50},    {"0.05", 5},
        {"3.456789", 345}, {"-1.5", -150}, {"-0.25", -25}, {"99999999999999.9", 2147483647}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        std::vector<Col> cols = {{"t", "0"}, {"\\\\h\\Cpu Load (5 Minute Avg)", c.value}};
        // One CPU and its total take positions 3 and 4, which puts utilisation at 5 and makes the
        // count 5 - 3 - 1 = 1. Without this group cpuUtil[0] would not be filled.
        add_cpus(cols, "% Processor Time", 1, 0);
        cols.push_back({"\\\\h\\Physical Cpu(0)\\% Util Time", c.value});
        cols.push_back({"\\\\h\\Physical Cpu(_Total)\\% Util Time", "0"});
        oxu_usage u = parse(batch(cols));
        EXPECT_EQ(u.loadavg5, c.expect);
        EXPECT_EQ(u.cpuUtil[0], c.expect);
    }
    // load and memory values must be quoted; a bare value is not taken
    oxu_usage u = parse("\"\\\\h\\Cpu Load (1 Minute Avg)\",\"Machine MBytes\",\n1.5,\"9\",300\n");
    EXPECT_EQ(u.loadavg1, 0);
    EXPECT_EQ(u.totalMBytes, 9);
}

// Checks that the calls return and that the counts stay within the arrays. The figures themselves
// do not matter here.
TEST(Esxtop, BadInputNeverOverflows) {
    std::vector<std::string> inputs;
    inputs.push_back("");
    inputs.push_back(
        "\"(PDH-CSV 4.0)\",\"\\\\h\\Physical Cpu(0)\\% Processor Ti"); // truncated header
    std::string binary;
    // 37 is odd, so the low byte runs through all 256 values, zero bytes, quotes, commas and line
    // feeds among them.
    for (int i = 0; i < 4096; i++)
        binary += (char)((i * 37 + 11) & 0xff);
    inputs.push_back(binary);
    inputs.push_back(std::string(1 << 20, 'A') + ",\n" +
                     std::string(1 << 20, '9')); // enormous tokens
    // Used time is column 1 and utilisation column 300002, a distance that asks for 300000 CPUs,
    // while the value line consists of empty values.
    std::string commas = "\"\\\\h\\Physical Cpu(0)\\% Processor Time\",";
    commas += std::string(300000, ',') + "\"\\\\h\\Physical Cpu(0)\\% Util Time\",\n";
    commas += std::string(700000, ',');
    inputs.push_back(commas);
    for (const std::string &in : inputs) {
        oxu_usage u = parse(in);
        EXPECT_LE(u.cpus, OXU_MAX_CPUS);
        EXPECT_GE(u.cpus, 0);
        EXPECT_LE(u.cores, OXU_MAX_CPUS);
    }
}
