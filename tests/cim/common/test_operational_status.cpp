// Operational status mappings and the roll-up step.
#include <gtest/gtest.h>

#include <pthread.h>

#include <stdexcept>

#include "AutoMutex.h"
#include "OperationalStatus.h"
#include "ZKLUtil.h"

namespace {

using namespace ZKL;

// Checks the roll-up of two statuses into the worse one, the conversions to text, health state and
// severity, and the release of a mutex guard. The roll-up is compared with a listed table and with
// a separate model over every pair from 0 to 19. That model reduces the next status to one of
// seven classes, then decides whether the current status stands. S casts plain ints to the enum,
// so tables can also hold values such as 4711 that have no text of their own.
operationalStatus S(int v) {
    return static_cast<operationalStatus>(v);
}

// The roll-up written the other way round: per current value, which classes
// of `next` it keeps.
int rollupOracle(int current, int next) {
    // Holds the class of next, named by one of its members: 16 becomes 6, 11 becomes 10.
    int a;
    switch (next) {
    case 0:
    case 12:
        a = 0;
        break;
    case 2:
    case 17:
        a = 2;
        break;
    case 3:
    case 4:
        a = 3;
        break;
    case 5:
    case 6:
    case 14:
    case 16:
        a = 6;
        break;
    case 7:
    case 13:
        a = 7;
        break;
    case 10:
    case 11:
        a = 10;
        break;
    case 1:
    case 8:
    case 9:
    case 15:
    case 18:
        a = 1;
        break;
    // Values past 18 count as OK, so 2 followed by 19 stays 2 and 0 followed by 19 becomes 2.
    default:
        a = 2;
        break;
    }
    // The list names the classes that current outranks. With current 3, a next of 11 has class 10,
    // which is listed, so 3 stays; a next of 5 has class 6, which is not, so 6 wins.
    auto keeps = [&](std::initializer_list<int> l) {
        for (int x : l)
            if (x == a)
                return true;
        return false;
    };
    switch (current) {
    case 0:
        return a == 1 ? 0 : a;
    case 1:
        return a;
    case 2:
        return keeps({0, 1}) ? 2 : a;
    case 3:
        return keeps({0, 1, 2, 10}) ? 3 : a;
    case 6:
        return keeps({0, 1, 2, 3, 10}) ? 6 : a;
    case 7:
        // Nothing replaces 7, so once reached it lasts through any further roll-up.
        return 7;
    case 10:
        return keeps({0, 1, 2}) ? 10 : a;
    // Current is not reduced to a class first. A raw 4 lands here and gives way even to 2, as the
    // listed case {4, 2, 2} expects.
    default:
        return a;
    }
}

TEST(UpdateWorst, ListedCases) {
    struct {
        int current, next, worst;
    } cases[] = {
        {2, 10, 10}, {10, 3, 3}, {3, 10, 3}, {0, 1, 0}, {1, 0, 0},
        {0, 2, 2},   {2, 19, 2}, {4, 2, 2},  {7, 2, 7},
    };
    for (const auto &c : cases)
        EXPECT_EQ(updateWorst(S(c.current), S(c.next)), c.worst)
            << "updateWorst(" << c.current << ", " << c.next << ")";
}

TEST(UpdateWorst, EveryPairUpTo19) {
    for (int current = 0; current <= 19; ++current)
        for (int next = 0; next <= 19; ++next)
            ASSERT_EQ(updateWorst(S(current), S(next)), rollupOracle(current, next))
                << "updateWorst(" << current << ", " << next << ")";
}

TEST(UpdateWorst, FoldFromOkStaysInTheClasses) {
    for (int a = 0; a <= 19; ++a)
        for (int b = 0; b <= 19; ++b) {
            // Starting from OK, each result must be a value with its own rule in the roll-up. A
            // result such as 4 would be replaced by whatever came next, losing the worse status.
            operationalStatus s = updateWorst(updateWorst(OPSTATUS_OK, S(a)), S(b));
            EXPECT_TRUE(s == 0 || s == 1 || s == 2 || s == 3 || s == 6 || s == 7 || s == 10) << s;
        }
}

TEST(OperationalStatus, FromUint16) {
    EXPECT_EQ(opstatusFromUint16(0), 0);
    for (unsigned short v = 1; v <= 18; ++v)
        EXPECT_EQ(opstatusFromUint16(v), v);
    EXPECT_EQ(opstatusFromUint16(19), 0);
    EXPECT_EQ(opstatusFromUint16(65535), 0);
}

TEST(OperationalStatus, TextsAndHealthStates) {
    struct {
        int value;
        const char *text;
        unsigned short health;
    } table[] = {
        {0, "Unknown", 0},
        {1, "Other", 0},
        {2, "OK", 5},
        {3, "Degraded", 10},
        {4, "Stressed", 10},
        {5, "Predicted failure", 20},
        {6, "Error", 20},
        {7, "Non-recoverable error", 30},
        {8, "Starting", 5},
        {9, "Stopping", 5},
        {10, "Stopped", 10},
        {11, "In service", 10},
        {12, "No contact", 0},
        {13, "Lost communication", 30},
        {14, "Aborted", 20},
        {15, "Dormant", 5},
        {16, "Supporting entity in error", 20},
        {17, "Complete", 5},
        {18, "Power mode", 5},
        {19, "Unknown operationalStatus value 19", 0},
        {4711, "Unknown operationalStatus value 4711", 0},
    };
    for (const auto &row : table) {
        EXPECT_EQ(opstatusToString(S(row.value)), row.text);
        EXPECT_EQ(ZKLUtil::opstatusToHealthState(S(row.value)), row.health) << row.value;
    }
}

TEST(OperationalStatus, LogLevelToSeverity) {
    // The index is the log level, so level 5 maps to severity 6.
    const unsigned short expected[] = {4, 5, 2, 3, 0, 6, 0, 6, 0};
    for (int level = 0; level <= 8; ++level)
        EXPECT_EQ(ZKLUtil::qzLogToCIMSeverity(static_cast<qzlogAlertLevel>(level)), expected[level])
            << level;
}

TEST(AutoMutex, ReleasesOnEveryExit) {
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    {
        AutoMutex lock(&m);
        // trylock returns an error instead of blocking, so the same thread can probe the lock
        // while the guard holds it.
        EXPECT_NE(pthread_mutex_trylock(&m), 0);
    }
    ASSERT_EQ(pthread_mutex_trylock(&m), 0);
    pthread_mutex_unlock(&m);
    try {
        AutoMutex lock(&m);
        // Unwinding destroys the guard before the handler runs, so the mutex must be free again
        // after the try block.
        throw std::runtime_error("leave");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(pthread_mutex_trylock(&m), 0);
    pthread_mutex_unlock(&m);
    pthread_mutex_destroy(&m);
}

} // namespace
