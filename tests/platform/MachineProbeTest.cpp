/*
 * Checks how the Linux probe decides whether a program can run on this machine and how it reads
 * graphics memory. Program heads are built in memory and compared directly, then files in a
 * temporary folder add permissions and file type to the decision. The memory test grows one fake
 * device tree step by step, so its writes and checks depend on their order.
 */
#include "platform/MachineProbe.h"
#include "tests/support/StandInEngine.h"
#include "tests/support/TempFolder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

namespace vd::platform {
namespace {

// The first 20 bytes of an ELF file: class, byte order, then the machine at bytes 18 and 19.
std::string elf(char elfClass, char order, uint16_t machine) {
  // Four magic bytes, class, order and twelve zeros make 18 bytes, so the machine number lands at
  // 18 and 19.
  std::string head = std::string("\x7f" "ELF", 4) + elfClass + order + std::string(12, '\0');
  // The low byte goes first whatever the order argument says, so the case with the other byte
  // order differs from the reference in that one header byte.
  head += char(machine & 0xff);
  head += char(machine >> 8);
  return head;
}

TEST(MachineProbe, WhichProgramsRunHere) {
  const std::string x86_64 = elf(2, 1, 62);
  struct Case {
    const char* name;
    std::string head;
    bool runs;
  };
  // The ELF cases each change one property of the reference head. The one cut to 10 bytes ends
  // before the machine number and must be refused, while a script is accepted by its first
  // characters without any ELF header.
  const Case cases[] = {
      {"the same machine", x86_64, true},
      {"a script", "#!/usr/bin/env python3\n", true},
      {"another processor", elf(2, 1, 183), false},
      {"32-bit", elf(1, 1, 62), false},
      {"other byte order", elf(2, 2, 62), false},
      {"cut short", x86_64.substr(0, 10), false},
      {"not a program", "hello world, not a program", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(LinuxMachineProbe::sameMachine(c.head, x86_64), c.runs) << c.name;
}

TEST(MachineProbe, AProgramRunsWhenItIsAnExecutableFileForThisMachine) {
  LinuxMachineProbe probe;
  test::TempFolder folder;
  EXPECT_TRUE(probe.runs("/proc/self/exe"));
  EXPECT_TRUE(probe.runs(test::kStandInEngine));
  folder.write("script", "#!/bin/false\n");
  EXPECT_FALSE(probe.runs(folder.path() / "script"));  // not executable
  ::chmod((folder.path() / "script").c_str(), 0755);
  EXPECT_TRUE(probe.runs(folder.path() / "script"));
  folder.write("foreign", elf(2, 1, 0x1234) + std::string(100, '\0'));
  ::chmod((folder.path() / "foreign").c_str(), 0755);
  EXPECT_FALSE(probe.runs(folder.path() / "foreign"));
  // A directory usually has execute permission too, so permission alone must not be enough.
  EXPECT_FALSE(probe.runs(folder.path()));
  EXPECT_FALSE(probe.runs(folder.path() / "missing"));
}

TEST(MachineProbe, GraphicsMemoryFromTheFirstCardThatTellsIt) {
  test::TempFolder drm;
  EXPECT_EQ(LinuxMachineProbe::drmMemory(drm.path() / "none"), std::nullopt);
  drm.write("card0/device/vendor", "0x8086\n");           // tells nothing
  drm.write("card1-DP-1/device/mem_info_vram_used", "1\n");  // a connector, not a card
  drm.write("card1-DP-1/device/mem_info_vram_total", "2\n");
  EXPECT_EQ(LinuxMachineProbe::drmMemory(drm.path()), std::nullopt);
  drm.write("card2/device/mem_info_vram_used", "1073741824\n");
  drm.write("card2/device/mem_info_vram_total", "8589934592\n");
  drm.write("card3/device/mem_info_vram_used", "5\n");
  drm.write("card3/device/mem_info_vram_total", "6\n");
  // Two cards now have complete figures, and the lower-numbered one is reported.
  auto memory = LinuxMachineProbe::drmMemory(drm.path());
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory->used, 1073741824.0);
  EXPECT_EQ(memory->limit, 8589934592.0);
  // With the system memory the card maps.
  drm.write("card2/device/mem_info_gtt_used", "1000\n");
  drm.write("card2/device/mem_info_gtt_total", "2000\n");
  memory = LinuxMachineProbe::drmMemory(drm.path());
  // Mapped system memory is added to both figures, so the limit becomes 8589936592.
  EXPECT_EQ(memory->used, 1073741824.0 + 1000);
  EXPECT_EQ(memory->limit, 8589934592.0 + 2000);
  // A zero video memory total disqualifies card2 even though its mapped memory still reads 2000,
  // so the answer comes from card3.
  drm.write("card2/device/mem_info_vram_total", "0\n");
  EXPECT_EQ(LinuxMachineProbe::drmMemory(drm.path())->limit, 6.0);
}

}  // namespace
}  // namespace vd::platform
