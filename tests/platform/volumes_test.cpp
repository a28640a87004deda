// The mount table, drive-type classification, the non-blocking probe and
// the thousands separator.
#include "platform/Volumes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>

#include "platform/MainThread.h"
#include "platform/OwnedThreads.h"
#include "platform/VolumesDetail.h"
#include "support/peers.h"

namespace kestrava {
namespace {

using namespace std::chrono_literals;

// Fields are split on spaces or tabs. Lines with fewer than three fields, like "short line" and
// the blank one, are dropped, so seven lines give five entries. A three-digit octal escape becomes
// one character: 040 a space, 011 a tab, 134 a backslash. "\08" is kept as written because 8 is no
// octal digit. The last line parses without a trailing newline.
TEST(MountTableTest, ParsesFieldsAndDecodesEscapes) {
  const auto entries = ParseMountTable(
      "/dev/sda1 / ext4 rw,relatime 0 0\n"
      "//srv/My\\040Share /mnt/my\\040share\\011tab cifs rw 0 0\n"
      "/dev/sdb1\t/media/back\\134slash vfat rw 0 0\n"
      "short line\n"
      "\n"
      "odd /mnt/a\\08 ext4\n"
      "last /no/newline tmpfs rw 0 0");
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].device, "/dev/sda1");
  EXPECT_EQ(entries[0].root, "/");
  EXPECT_EQ(entries[0].fsType, "ext4");
  EXPECT_EQ(entries[1].device, "//srv/My Share");
  EXPECT_EQ(entries[1].root, "/mnt/my share\ttab");
  EXPECT_EQ(entries[2].root, "/media/back\\slash");
  EXPECT_EQ(entries[3].root, "/mnt/a\\08") << "not an octal escape: kept";
  EXPECT_EQ(entries[4].root, "/no/newline");
}

// A case with no kind must be left out, and every other case must be kept with that kind. The
// unknown reiser4 on /dev/mapper/x is kept as a disk, while the unknown type on "something" is
// dropped. Removable vfat and exfat mounts become Flash.
TEST(MountTableTest, ClassifiesLikeDriveTypes) {
  struct Case {
    const char* device;
    const char* type;
    bool removable;
    std::optional<VolumeKind> kind;  // nothing = left out
  };
  const Case cases[] = {
      {"/dev/sda1", "ext4", false, VolumeKind::Hdd},
      {"/dev/nvme0n1p2", "btrfs", false, VolumeKind::Hdd},
      {"rpool/home", "zfs", false, VolumeKind::Hdd},
      {"overlay", "overlay", false, VolumeKind::Hdd},
      {"/dev/mapper/x", "reiser4", false, VolumeKind::Hdd},  // unknown type on a device
      {"/dev/sdb1", "vfat", true, VolumeKind::Flash},
      {"/dev/sdc", "exfat", true, VolumeKind::Flash},
      {"server:/export", "nfs4", false, VolumeKind::Net},
      {"//srv/share", "cifs", false, VolumeKind::Net},
      {"user@host:", "fuse.sshfs", false, VolumeKind::Net},
      {"tmpfs", "tmpfs", false, VolumeKind::Ram},
      {"none", "ramfs", false, VolumeKind::Ram},
      {"/dev/sr0", "iso9660", true, std::nullopt},
      {"/dev/sr0", "udf", true, std::nullopt},
      {"/dev/loop3", "squashfs", false, std::nullopt},
      {"proc", "proc", false, std::nullopt},
      {"sysfs", "sysfs", false, std::nullopt},
      {"cgroup2", "cgroup2", false, std::nullopt},
      {"devtmpfs", "devtmpfs", false, std::nullopt},
      {"hostshare", "9p", false, std::nullopt},
      {"gvfsd-fuse", "fuse.gvfsd-fuse", false, std::nullopt},
      {"something", "unknownfs", false, std::nullopt},  // unknown, no device
  };
  for (const Case& c : cases) {
    VolumeKind kind = VolumeKind::Hdd;
    const bool kept = ClassifyMount({c.device, "/mnt/x", c.type}, c.removable, kind);
    EXPECT_EQ(kept, c.kind.has_value()) << c.type;
    // The kind is compared only for kept mounts.
    if (kept && c.kind) {
      EXPECT_EQ(kind, *c.kind) << c.type;
    }
  }
}

// Mounts under /sys and /proc are dropped whatever their type. The match is on whole path
// components, so /system and /processing are kept, as is /dev/shm.
TEST(MountTableTest, LeavesOutTheKernelsOwnTrees) {
  const std::pair<const char*, bool> cases[] = {
      {"/sys/fs/cgroup", false}, {"/sys", false},    {"/proc/driver/x", false},
      {"/system", true},         {"/dev/shm", true}, {"/processing", true},
  };
  for (const auto& [root, kept] : cases) {
    VolumeKind kind = VolumeKind::Hdd;
    EXPECT_EQ(ClassifyMount({"tmpfs", root, "tmpfs"}, false, kind), kept) << root;
  }
}

// IsRemovableBlockDevice takes the sysfs root as its second argument. The tree built here under
// that root holds a stick sdx with its partition sdx1, and a fixed disk sdy.
TEST(RemovableTest, PartitionsResolveToTheirDisk) {
  testing::TempDir sys;
  const std::string s = sys.Path();
  // A removable stick sdx with partition sdx1, and a fixed disk sdy.
  for (const char* dir : {"/devices", "/devices/usb", "/devices/usb/sdx", "/devices/usb/sdx/sdx1",
                          "/devices/pci", "/devices/pci/sdy", "/class", "/class/block", "/block"}) {
    ASSERT_EQ(mkdir((s + dir).c_str(), 0755), 0) << dir;
  }
  std::ofstream(s + "/devices/usb/sdx/removable") << "1\n";
  std::ofstream(s + "/devices/usb/sdx/sdx1/partition") << "1\n";
  std::ofstream(s + "/devices/pci/sdy/removable") << "0\n";
  auto link = [&](const std::string& target, const std::string& at) {
    ASSERT_EQ(symlink((s + target).c_str(), (s + at).c_str()), 0);
  };
  link("/devices/usb/sdx", "/class/block/sdx");
  link("/devices/usb/sdx/sdx1", "/class/block/sdx1");
  link("/devices/pci/sdy", "/class/block/sdy");
  link("/devices/usb/sdx", "/block/sdx");
  link("/devices/pci/sdy", "/block/sdy");

  // sdx1 has no removable file of its own, so true here means the partition was resolved to its
  // disk sdx, whose file holds 1.
  EXPECT_TRUE(volumes_detail::IsRemovableBlockDevice("/dev/sdx1", s));
  EXPECT_TRUE(volumes_detail::IsRemovableBlockDevice("/dev/sdx", s));
  EXPECT_FALSE(volumes_detail::IsRemovableBlockDevice("/dev/sdy", s));
  // A name with no entry, a ".." that would climb out, and a device outside /dev all give false.
  EXPECT_FALSE(volumes_detail::IsRemovableBlockDevice("/dev/missing", s));
  EXPECT_FALSE(volumes_detail::IsRemovableBlockDevice("/dev/..", s));
  EXPECT_FALSE(volumes_detail::IsRemovableBlockDevice("tmpfs", s));
}

// Space queries scripted per root; "/dead" blocks until released.
struct ScriptedSpace {
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  std::atomic<int> deadCalls{0};

  // Each call for "/dead" is counted first, then blocks until Release and returns false. "/gone"
  // fails and "/unsized" reports zero bytes. Any other root reports free bytes equal to its length
  // and total bytes 1000 higher, so "/" gives 1 and 1001.
  bool Query(const std::string& root, std::uint64_t& freeBytes, std::uint64_t& totalBytes) {
    if (root == "/dead") {
      ++deadCalls;
      std::unique_lock lock(mutex);
      released.wait(lock, [this] { return release; });
      return false;
    }
    if (root == "/gone") return false;
    if (root == "/unsized") {
      freeBytes = totalBytes = 0;
      return true;
    }
    freeBytes = root.size();
    totalBytes = 1000 + root.size();
    return true;
  }
  void Release() {
    std::lock_guard lock(mutex);
    release = true;
    released.notify_all();
  }
};

TEST(ProbeTest, OrderDuplicatesAndADeadMountThatDoesNotBlock) {
  // The query lambda captures this pointer by value, so ScriptedSpace lives as long as any copy of
  // that lambda does.
  auto space = std::make_shared<ScriptedSpace>();
  // Ten entries give four volumes, in table order. proc is left out and /dead times out. /home
  // shares /dev/sda1 with "/" and is dropped. The second /tmp repeats a root, /gone fails and
  // /unsized has no size. /run and /tmp share the device name tmpfs, yet both are kept.
  const std::vector<MountEntry> table = {
      {"proc", "/proc", "proc"},
      {"/dev/sda1", "/", "ext4"},
      {"server:/x", "/dead", "nfs"},
      {"tmpfs", "/run", "tmpfs"},
      {"/dev/sda1", "/home", "ext4"},  // bind mount of the same device
      {"tmpfs", "/tmp", "tmpfs"},      // another memory file system: its own
      {"tmpfs", "/tmp", "tmpfs"},      // mounted again on the same folder
      {"/dev/sdb1", "/media/usb", "vfat"},
      {"/dev/sdc1", "/gone", "ext4"},  // does not answer usefully
      {"none", "/unsized", "tmpfs"},   // no size: nothing to report
  };
  const auto query = [space](const std::string& r, std::uint64_t& f, std::uint64_t& t) {
    return space->Query(r, f, t);
  };
  const auto removable = [](std::string_view device) { return device == "/dev/sdb1"; };

  // The time-out is generous so that live probes finish on a loaded machine;
  // the dead one still costs no more than that.
  const auto start = std::chrono::steady_clock::now();
  const auto volumes = volumes_detail::ProbeTable(table, 2s, query, removable);
  // The dead query never returns while this runs, so staying under 5 s shows the caller waited
  // only about the 2 s time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the dead mount blocked the caller";

  ASSERT_EQ(volumes.size(), 4u);
  EXPECT_EQ(volumes[0].root, "/");
  EXPECT_EQ(volumes[0].kind, VolumeKind::Hdd);
  EXPECT_EQ(volumes[0].freeBytes, 1u);
  EXPECT_EQ(volumes[0].totalBytes, 1001u);
  EXPECT_EQ(volumes[1].root, "/run");
  EXPECT_EQ(volumes[1].kind, VolumeKind::Ram);
  EXPECT_EQ(volumes[2].root, "/tmp");
  EXPECT_EQ(volumes[3].root, "/media/usb");
  EXPECT_EQ(volumes[3].kind, VolumeKind::Flash);

  // While the first query of the dead mount hangs, it is not asked again.
  volumes_detail::ProbeTable(table, 50ms, query, removable);
  EXPECT_EQ(space->deadCalls.load(), 1);
  space->Release();
}

// A probe stuck on a mount that does not answer must not hold the plug-in's
// unload: the unload waits for it only so long, then leaves it running, and
// the thread still ends cleanly once the mount answers.
TEST(ProbeTest, AStuckProbeDoesNotHoldTheUnload) {
  struct Hang {
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    bool returned = false;
  };
  auto hang = std::make_shared<Hang>();
  // The query blocks until release, then sets returned and notifies, so the test can see that the
  // probe's thread got past the hang.
  const auto query = [hang](const std::string&, std::uint64_t&, std::uint64_t&) {
    std::unique_lock lock(hang->mutex);
    hang->changed.wait(lock, [&] { return hang->release; });
    hang->returned = true;
    hang->changed.notify_all();
    return false;
  };
  const std::vector<MountEntry> table = {{"server:/stuck", "/stuck-at-unload", "nfs"}};
  // With a 20 ms time-out the only mount does not answer, so nothing is listed and its probe stays
  // blocked.
  EXPECT_TRUE(volumes_detail::ProbeTable(table, 20ms, query, [](std::string_view) {
                return false;
              }).empty());

  const auto start = std::chrono::steady_clock::now();
  // After waiting 300 ms, the count returned is one, the stuck probe left running. Afterwards no
  // thread counts as handed over.
  EXPECT_EQ(FinishMainThreadWork(300ms), 1u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  EXPECT_EQ(HandedOverThreadCount(), 0u);

  std::unique_lock lock(hang->mutex);
  hang->release = true;
  hang->changed.notify_all();
  EXPECT_TRUE(hang->changed.wait_for(lock, 30s, [&] { return hang->returned; }));
}

// This runs on the real mount table. Every root must be absolute with free bytes at most total,
// "/" must be present with a nonzero size, and no two roots may be equal.
TEST(ProbeTest, ThisMachineHasARootVolume) {
  const auto volumes = ProbeVolumes();
  bool sawRoot = false;
  for (const VolumeInfo& v : volumes) {
    EXPECT_LE(v.freeBytes, v.totalBytes) << v.root;
    EXPECT_EQ(v.root.front(), '/');
    if (v.root == "/") {
      sawRoot = true;
      EXPECT_GT(v.totalBytes, 0u);
    }
  }
  EXPECT_TRUE(sawRoot);
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    for (std::size_t j = i + 1; j < volumes.size(); ++j)
      EXPECT_NE(volumes[i].root, volumes[j].root);
  }
}

// QuerySpace succeeds on a directory but fails on a regular file or a missing path.
TEST(ProbeTest, AMountPointThatIsAFileIsNoVolume) {
  testing::TempDir dir;
  std::ofstream(dir.File("file")) << "x";
  std::uint64_t f = 0, t = 0;
  EXPECT_TRUE(volumes_detail::QuerySpace(dir.Path(), f, t));
  EXPECT_GT(t, 0u);
  EXPECT_FALSE(volumes_detail::QuerySpace(dir.File("file"), f, t));
  EXPECT_FALSE(volumes_detail::QuerySpace(dir.File("missing"), f, t));
}

// A one-byte separator is kept as is. A UTF-8 sequence maps to its single code-page byte. An
// empty, malformed or unmappable separator falls back to a space.
TEST(ThousandsSeparatorTest, LocaleSeparatorsBecomeOneAnsiCharacter) {
  struct Case {
    std::string separator;
    char expected;
  };
  const Case cases[] = {
      {"", ' '},
      {".", '.'},
      {",", ','},
      {"'", '\''},
      {"\xC2\xA0", '\xA0'},      // no-break space (ru_RU.UTF-8)
      {"\xE2\x80\xAF", '\xA0'},  // narrow no-break space (newer locales)
      {"\xE2\x80\x99", '\x92'},  // right single quotation mark (de_CH)
      {"\xA0", '\xA0'},          // an 8-bit locale's no-break space
      {"\xE2\x82", ' '},         // malformed
      {"\xE4\xB8\x80", ' '},     // not in the code page
  };
  for (const Case& c : cases) {
    EXPECT_EQ(volumes_detail::SeparatorToAnsi(c.separator), c.expected) << c.separator;
  }
  // The C locale has none.
  const char* old = std::getenv("LC_ALL");
  const std::string saved = old ? old : "";
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(ThousandsSeparator(), ' ');
  if (old) {
    setenv("LC_ALL", saved.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

}  // namespace
}  // namespace kestrava
