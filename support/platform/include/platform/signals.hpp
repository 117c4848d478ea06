#pragma once
// The launcher's answer to requests to end it (interrupt, terminate, hang-up): the writing into
// the launcher's temporary folders stops, they are removed within a few seconds (what cannot be
// removed by then is left for a later run), then the request takes its usual effect. While the password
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

// Marks the calling thread, for the object's lifetime, as writing into remembered folders (holding
// files open there or making entries), so that an end request removes them only once the writing
// has stopped. Once the program is ending the constructor waits for the end instead, so nothing is
// written after the removal.
class WritingInRemovableFolders {
 public:
  WritingInRemovableFolders();
  ~WritingInRemovableFolders();
  WritingInRemovableFolders(const WritingInRemovableFolders&) = delete;
  WritingInRemovableFolders& operator=(const WritingInRemovableFolders&) = delete;
};

// Whether a request to end the program has come: long writing stops early then, and whatever it
// would hand on is not handed on.
bool end_requested();

// On the program's main thread, for the object's lifetime: a request to end the program is only
// noted (end_requested() becomes true, so the work under way stops and fails and its owner cleans
// up as after any failure), and when the object goes the program ends as that request ends it. A
// second request ends the program at once; what it leaves is for the next run to repair.
class EndRequestsDeferred {
 public:
  EndRequestsDeferred();
  ~EndRequestsDeferred();
  EndRequestsDeferred(const EndRequestsDeferred&) = delete;
  EndRequestsDeferred& operator=(const EndRequestsDeferred&) = delete;
};

}  // namespace platform
