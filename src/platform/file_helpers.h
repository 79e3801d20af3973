#pragma once
// Plain file helpers over the standard library: whole-file reads and the raw readers that
// the palette loader and the background option use. No Qt, no messages: callers report.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tivrano {

// True when path names a regular file that can be opened for reading.
bool FileExists(const std::string& path);

// Length in bytes; 0 when the file cannot be opened.
int64_t GetFileLength(const std::string& path);

// Up to count bytes from offset (counted back from the end when fromEnd). The result is
// always count bytes long, NUL where nothing was read; empty when the file cannot be opened.
std::string ReadFileBytes(const std::string& path, int64_t count, int64_t offset, bool fromEnd);

// Why a file of this st_mode cannot be read as a file: "Is a directory", "Not a regular file
// (a FIFO)", ...; "" for a regular file.
std::string NotRegularFileReason(unsigned mode);
// The same for the file path names; "" also when there is none.
std::string NotRegularFileReason(const std::string& path);

// Why path cannot be read, in the system's words ("No such file or directory", "Is a
// directory", or NotRegularFileReason's); "unknown error" when it can be opened after all.
// Never opens anything but a regular file, so it never blocks.
std::string WhyUnreadable(const std::string& path);

// The stored name of the entry that names in folder: the exact name when it exists, else
// the first entry (by name) equal to it ignoring ASCII case (hidden entries included); "" when
// there is none.
std::string LookupStoredName(const std::string& folder, const std::string& name);

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path);

// WriteFile (platform/file_writer.h) for callers that want "path: reason" on failure.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size,
                         std::string* error = nullptr);

}  // namespace tivrano
