#pragma once
// A tmpfs file system mounted on a new folder for the length of a test: another file system than
// the scratch folder's, as a state folder on a mount point or a TMPDIR elsewhere is. Mounting needs
// a right that not every test machine gives; mounted() says whether it worked.

#include <filesystem>
#include <string>

#include "support/scratch.hpp"

namespace testsupport {

class TmpfsMount {
 public:
  explicit TmpfsMount(const fs::path& folder) : folder_(folder) {
    fs::create_directories(folder_);
    mounted_ = run("mount -t tmpfs none " + shell_quoted(folder_) + " 2>/dev/null");
  }
  ~TmpfsMount() {
    if (mounted_) run("umount -l " + shell_quoted(folder_));
  }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  bool mounted() const { return mounted_; }
  const fs::path& path() const { return folder_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
};

}  // namespace testsupport
