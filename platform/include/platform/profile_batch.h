// Several profile writes made as one: the one service of the profile files beyond Windows' own
// calls that the program uses (the configuration dialog's OK saves all four settings or none).
#pragma once

#include <memory>
#include <string>

namespace platform {

// Several writes to one profile made as one replacement of it, so they land all or none. While
// a batch is open, WritePrivateProfileString calls for its file are checked and kept (TRUE, or
// FALSE for a refused or failed one, after which the batch fails); Commit then reads the file,
// applies them in order and replaces it once, under the writers' lock. A batch that is not
// committed writes nothing. Reads during the batch see the file as it is. One batch at a time:
// a second one does not begin.
struct BatchState;
class ProfileBatch {
 public:
  explicit ProfileBatch(const char* fileName);
  ~ProfileBatch();
  ProfileBatch(const ProfileBatch&) = delete;
  ProfileBatch& operator=(const ProfileBatch&) = delete;

  // False when no batch was opened (no file name, or another batch is open).
  bool Begun() const;
  // True when every write was accepted and the file now holds them all; false leaves it as it was.
  bool Commit();
  // The file the batch writes, as its name stands for it (a bare name in the Windows directory).
  std::string Path() const;
  // After a failed Commit, why in one clause, such as "the file is read-only" or "no space is left
  // on the disk"; empty otherwise.
  std::string Failure() const;

 private:
  std::unique_ptr<BatchState> state_;
};

}  // namespace platform
