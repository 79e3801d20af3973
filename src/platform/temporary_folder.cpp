/*
 * Makes a uniquely named folder and ties its removal to the object. An empty path_ marks failure,
 * so check ok() before calling File, which only builds and lists a name and creates nothing.
 */
#include "platform/temporary_folder.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace tivrano {

namespace {

std::string TemporaryParent() {
  const char* env = std::getenv("TMPDIR");
  std::string parent = env != nullptr && *env != '\0' ? env : "/tmp";
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  return parent;
}

}  // namespace

TemporaryFolder::TemporaryFolder(const std::string& prefix) : parent_(TemporaryParent()) {
  std::string name = parent_ + "/" + prefix + "-XXXXXX";
  // mkdtemp replaces the X's inside name itself, so name is the real path afterwards.
  if (::mkdtemp(name.data()) == nullptr) {
    error_ = std::strerror(errno);
    return;
  }
  path_ = name;
  folderListing_ = InterruptCleanup::RemoveFolder(path_);
}

TemporaryFolder::~TemporaryFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  // The error_code form reports failure without throwing a filesystem error out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string TemporaryFolder::File(const std::string& name) {
  const std::string file = path_ + "/" + name;
  fileListings_.push_back(InterruptCleanup::RemoveFile(file));
  return file;
}

bool TemporaryFolder::Full() const {
  struct statvfs st {};
  // Without a folder the parent is measured, so a failed creation can still be traced to a full
  // disk.
  if (::statvfs(path_.empty() ? parent_.c_str() : path_.c_str(), &st) != 0) return false;
  // Some file systems report no inode total; f_favail counts only when f_files is above 0.
  return st.f_bavail == 0 || (st.f_files > 0 && st.f_favail == 0);
}

}  // namespace tivrano
