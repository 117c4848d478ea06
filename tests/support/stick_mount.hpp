#pragma once
// A file system of a USB stick for the length of a test, made in an image file and mounted with
// its FUSE driver:
// - FAT32 through fusefat: no permission bits (chmod answers ENOSYS), no hard links, no rename
//   exchange. It also loses a renamed folder's content, so it serves for single files only.
// - exFAT through exfat-fuse on a loop device: permission bits silently not kept, no hard links
//   (EPERM), no rename exchange (EINVAL).
// Needs dosfstools and fusefat, or exfatprogs and exfat-fuse, and /dev/fuse (exFAT also a loop
// device, so root); mounted() says whether it worked.

#include <filesystem>
#include <string>

#include "support/scratch.hpp"

namespace testsupport {

enum class StickFormat { Fat32, ExFat };

class StickMount {
 public:
  StickMount(const fs::path& folder, StickFormat format)
      : folder_(folder), image_(folder.string() + ".img"), format_(format) {
    fs::create_directories(folder_);
    const std::string image = shell_quoted(image_), mount_point = shell_quoted(folder_);
    if (!run("truncate -s 64M " + image)) return;
    if (format == StickFormat::Fat32) {
      mounted_ = run("mkfs.vfat -F 32 " + image + " >/dev/null 2>&1 && fusefat -o rw+ " + image + " " + mount_point +
                     " >/dev/null 2>&1");
    } else {
      mounted_ = run("mkfs.exfat " + image + " >/dev/null 2>&1 && device=$(losetup -f --show " + image +
                     " 2>/dev/null) && { mount.exfat-fuse \"$device\" " + mount_point +
                     " >/dev/null 2>&1 || { losetup -d \"$device\"; false; }; }");
    }
  }
  ~StickMount() {
    if (mounted_) {
      run("fusermount -u " + shell_quoted(folder_) + " 2>/dev/null || umount -l " + shell_quoted(folder_));
      if (format_ == StickFormat::ExFat)
        run("losetup -j " + shell_quoted(image_) + " -O NAME -n | xargs -r -n1 losetup -d 2>/dev/null");
    }
    std::error_code ignored;
    fs::remove(image_, ignored);
  }
  StickMount(const StickMount&) = delete;
  StickMount& operator=(const StickMount&) = delete;

  bool mounted() const { return mounted_; }
  const fs::path& path() const { return folder_; }

 private:
  fs::path folder_;
  fs::path image_;
  StickFormat format_;
  bool mounted_ = false;
};

}  // namespace testsupport
