/* Every table's column list: its count must be the number of entries, each
 * entry inside the table's column range and listed once, so that a request
 * for a column the table does not serve never reads past the list. The
 * tables are every one the agent's sources define (agent_tables.inc is
 * generated from them), so that a new table is checked too. */
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <vector>

#include "container_table.h"

#define QZ_AGENT_TABLE(t) extern qz_table_t t;
#include "agent_tables.inc"
#undef QZ_AGENT_TABLE

namespace {

struct TableCase {
    const qz_table_t *table;
};

void PrintTo(const TableCase &c, std::ostream *os) {
    *os << c.table->name;
}

const std::vector<TableCase> kTables = {
#define QZ_AGENT_TABLE(t) TableCase{&t},
#include "agent_tables.inc"
#undef QZ_AGENT_TABLE
};

class ColumnList : public ::testing::TestWithParam<TableCase> {};

TEST_P(ColumnList, CountMatchesEntriesWithinTheRange) {
    const qz_table_t &t = *GetParam().table;
    ASSERT_GE(t.max_column, t.min_column) << t.name;
    ASSERT_LE(t.column_count, size_t(t.max_column - t.min_column + 1)) << t.name;
    std::set<unsigned int> seen;
    for (size_t i = 0; i < t.column_count; i++) {
        unsigned int c = t.columns[i].column;
        EXPECT_GE(c, t.min_column) << t.name;
        EXPECT_LE(c, t.max_column) << t.name;
        EXPECT_TRUE(seen.insert(c).second) << t.name << " lists column " << c << " twice";
    }
}

std::string TableName(const ::testing::TestParamInfo<TableCase> &info) {
    return info.param.table->name;
}

INSTANTIATE_TEST_SUITE_P(AgentTables, ColumnList, ::testing::ValuesIn(kTables), TableName);

} // namespace
