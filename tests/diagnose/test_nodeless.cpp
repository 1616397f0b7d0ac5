// Pads that get no controller, told from a sysfs tree of HID devices: one
// its driver failed to set up, one the catch-all holds in place of its own
// driver, and what is no pad or is a pad with its node left alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "diagnose/Nodeless.h"

namespace {

// Builds a throwaway sysfs tree and a modules.alias file under the test's temporary directory,
// then checks which HID devices FindNodelessPads reports from them and what it says of each. The
// fixture lays the tree out afresh before a test and deletes it afterwards, and Device adds one
// device directory holding the files and links the search reads. A separate table test hands raw
// descriptors straight to DeclaresGameController, using the same two sample descriptors.
const std::string kPadDescriptor = std::string("\x05\x01\x15\x00\x09\x04\xa1\x01\x85\x30\xc0", 11);
// The length is passed because a zero byte sits among these; from the literal alone the string
// would end after nine bytes.
const std::string kMouseDescriptor =
    std::string("\x05\x01\x09\x02\xa1\x01\x09\x01\xa1\x00\xc0\xc0", 12);

class Nodeless : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's trees.
    root = ::testing::TempDir() + "nodeless-" + std::to_string(getpid());
    ASSERT_EQ(system(("rm -rf " + root + " && mkdir -p " + root + "/sys/bus/hid/devices " + root +
                      "/drivers/hid-generic " + root + "/drivers/sony")
                         .c_str()),
              0);
    // The first alias is a wildcard that fits every device Device writes, so a match on it alone
    // says nothing about a pad having its own driver. The other two name exact ids, in the same
    // upper-case, zero-padded form as the MODALIAS line below.
    std::ofstream(root + "/modules.alias") << "alias hid:b*g*v*p* hid_generic\n"
                                              "alias hid:b0005g*v0000057Ep00002009 hid_nintendo\n"
                                              "alias hid:b0003g*v0000054Cp000009CC hid_sony\n";
  }
  void TearDown() override { ASSERT_EQ(system(("rm -rf " + root).c_str()), 0); }
  // A HID device of the tree: its ids, name, descriptor, driver and node.
  void Device(const std::string& id, const std::string& name, const std::string& descriptor,
              const std::string& driver, bool node) {
    const std::string d = root + "/sys/bus/hid/devices/" + id;
    ASSERT_EQ(system(("mkdir -p " + d).c_str()), 0);
    // Cut by position, so the id must be four digits per field: "0005:057E:2009.0001" gives 0005,
    // 057E and 2009, and the suffix only keeps directories apart.
    const std::string bus = id.substr(0, 4), vendor = id.substr(5, 4), product = id.substr(10, 4);
    std::ofstream(d + "/uevent") << "HID_ID=" << bus << ":0000" << vendor << ":0000" << product
                                 << "\nHID_NAME=" << name << "\nMODALIAS=hid:b" << bus
                                 << "g0001v0000" << vendor << "p0000" << product << "\n";
    std::ofstream(d + "/report_descriptor", std::ios::binary) << descriptor;
    // An empty driver name leaves out the link, which is how an unbound device looks; otherwise
    // the link's last component is the driver's name.
    if (!driver.empty()) {
      ASSERT_EQ(symlink((root + "/drivers/" + driver).c_str(), (d + "/driver").c_str()), 0);
    }
    if (node) {
      ASSERT_EQ(system(("mkdir -p " + d + "/input/input7/event7").c_str()), 0);
    }
  }
  std::string root;
};

TEST_F(Nodeless, APadItsDriverGaveUpOnAndOneTheCatchAllHoldsAreTold) {
  // Its driver's probe failed: the kernel shows no descriptor any more.
  Device("0005:057E:2009.0001", "Pro Controller", "", "", false);
  Device("0003:054C:09CC.0002", "Wireless Controller", kPadDescriptor, "hid-generic", true);
  Device("0003:046D:C077.0003", "USB Optical Mouse", kMouseDescriptor, "", false);
  // Only the wildcard alias fits these ids and there is no descriptor to judge by, so it must not
  // be reported.
  Device("0003:046D:C078.0005", "No Driver Matches", "", "", false);
  Device("0003:054C:09CC.0004", "Wireless Controller", kPadDescriptor, "sony", true);
  const auto pads = diagnose::FindNodelessPads(root + "/sys", root + "/modules.alias");
  ASSERT_EQ(pads.size(), 2u) << "no mouse, no pad on its own driver";
  // Told apart by vendor, so the test does not depend on the order of the results.
  const auto& gaveUp = pads[0].Vendor == 0x057e ? pads[0] : pads[1];
  const auto& generic = pads[0].Vendor == 0x057e ? pads[1] : pads[0];
  EXPECT_FALSE(gaveUp.HasNode);
  EXPECT_EQ(gaveUp.Holder, "");
  EXPECT_EQ(gaveUp.Matches, "hid_nintendo");
  EXPECT_EQ(diagnose::NodelessLine(gaveUp).rfind(
                "no controller: \"Pro Controller\" 057e:2009 over bluetooth: "
                "hid_nintendo matches its ids but did not take it",
                0),
            0u)
      << diagnose::NodelessLine(gaveUp);
  EXPECT_TRUE(generic.HasNode);
  EXPECT_EQ(generic.Holder, "hid-generic");
  EXPECT_NE(generic.Why.find("hid-generic holds it, though hid_sony matches its ids"),
            std::string::npos);
  EXPECT_NE(generic.Try.find("modprobe hid_sony"), std::string::npos);
}

TEST(HidDescriptor, AGameControllerIsAJoystickGamePadOrMultiAxisCollection) {
  const struct {
    std::string Bytes;
    bool Controller;
  } cases[] = {{kPadDescriptor, true},
               {std::string("\x05\x01\x09\x05\xa1\x01\xc0", 7), true},
               {std::string("\x05\x01\x09\x08\xa1\x01\xc0", 7), true},
               {kMouseDescriptor, false},
               {std::string("\x05\x01\x09\x06\xa1\x01\xc0", 7), false},   // a keyboard
               {std::string("\x05\x01\x09\x04\xa1\x00\xc0", 7), false}};  // a physical collection
  for (const auto& c : cases)
    EXPECT_EQ(diagnose::DeclaresGameController(
                  reinterpret_cast<const std::uint8_t*>(c.Bytes.data()), c.Bytes.size()),
              c.Controller);
}

}  // namespace
