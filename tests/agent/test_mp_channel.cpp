#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fake_channel.h"
#include "mp_channel.h"

namespace {

/* The one place the three users of the channel take their device names from. */
TEST(ChannelDevice, NamesAndExclusiveOpen) {
    char name[128];
    EXPECT_EQ(std::string(qzukr_device_name(name, sizeof name, 23)),
              "/vmfs/devices/char/vmkdriver/qzukr-d0ccb23");
    EXPECT_EQ(std::string(qzukr_device_name(name, sizeof name, 0)),
              "/vmfs/devices/char/vmkdriver/qzukr-d0ccb0");

    fake::channel().reset();
    fake::channel().offered = {4, 5};
    fake::channel().held = {5};
    EXPECT_EQ(qzukr_open_device(3), -1); // no such device
    EXPECT_EQ(qzukr_open_device(5), -1); // held by another process
    int fd = qzukr_open_device(4);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(fake::channel().opened, std::vector<int>{4});
    close(fd);
    fake::channel().reset();
}

TEST(QzukrRead, CopiesAtMostTheScratchBuffer) {
    fake::channel().reset();
    fake::channel().offered.insert(0);
    int fd = qzukr_open_device(0);
    ASSERT_GE(fd, 0);
    fake::Frame f = fake::header(1, 0x94, 20);
    f[19] = 0x5A;
    fake::channel().push(fd, f);
    std::vector<unsigned char> out(5000, 0xEE);
    EXPECT_EQ(qzukr_read(fd, out.data(), 5000), 20);
    EXPECT_EQ(out[19], 0x5A);
    EXPECT_EQ(out[20], 0); // rest of the zeroed scratch buffer
    EXPECT_EQ(out[4095], 0);
    EXPECT_EQ(out[4096], 0xEE); // never more than the scratch buffer
    close(fd);
    fake::channel().reset();
}

} // namespace
