// Checks that a umockdev test program really runs under the preload library and that a faked USB
// device shows up in sysfs.

#include "tests/support/umockdev_env.h"

#include <umockdev.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(UmockdevEnvironment, TestbedShowsAFakedUSBDevice) {
    QUILLOMAR_REQUIRE_UMOCKDEV();
    UMockdevTestbed* testbed = umockdev_testbed_new();
    gchar* syspath = umockdev_testbed_add_device(testbed, "usb", "phone", nullptr, "idVendor", "18d1", "idProduct",
                                                 "4ee1", nullptr, "DEVTYPE", "usb_device", nullptr);
    ASSERT_NE(syspath, nullptr);
    std::ifstream vendor(std::string(syspath) + "/idVendor");
    std::string text;
    std::getline(vendor, text);
    EXPECT_EQ(text, "18d1");
    g_free(syspath);
    g_object_unref(testbed);
}

} // namespace
