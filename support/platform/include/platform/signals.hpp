#pragma once
// The launcher's answer to requests to end it (interrupt, terminate, hang-up): the launcher's
// temporary folders are removed, then the request takes its usual effect. While the password
// prompt (console.hpp) is read, the terminal first gets its echo back.

#include <filesystem>

namespace platform {

// Remembers `folder` for removal, with its content, when an interrupt, terminate or hang-up
// request ends the program; a request that was ignored when the program started stays ignored.
// The ticket forgets the folder again; -1 when it cannot be remembered (the folder is then only
// removed by its owner). Folders are remembered and forgotten on the program's main thread.
int remove_when_ended(const std::filesystem::path& folder);
void forget_removal(int ticket);

// Holds back requests to end the program for its lifetime, so that a folder is never created
// without being remembered.
class EndRequestsHeld {
 public:
  EndRequestsHeld();
  ~EndRequestsHeld();
  EndRequestsHeld(const EndRequestsHeld&) = delete;
  EndRequestsHeld& operator=(const EndRequestsHeld&) = delete;
};

}  // namespace platform
