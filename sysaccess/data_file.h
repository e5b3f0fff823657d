#pragma once
// Reading and writing the files of the data folder: undo sessions and their
// temporaries, the simulated PC's key exports, the logs and the settings
// file. Off Windows the data folder lies in the shared temporary folder, so
// these never follow a link at the file's own name (a link planted there
// would send a write into any file of the user's, or a read to any file),
// and they make new files for the user only (0600); data_dir has already
// made sure that the folders above are the user's own. On Windows only
// administrators can change the real data folder, and these are plain file
// streams.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace vantrel {

enum class DataWrite {
  replace,  // the file holds `bytes` alone afterwards (created when missing)
  append,   // `bytes` added at the end in one write (created when missing)
};

// Writes `bytes` to `file`. `text`: line ends become CR LF on Windows (no
// change elsewhere). Throws std::filesystem::filesystem_error naming the
// file when it cannot be opened (a link at its name included) or written.
void write_data_file(const std::filesystem::path& file, std::string_view bytes, DataWrite mode,
                     bool text = false);

// The first `limit` bytes of `file` (all of a shorter one), as stored.
// Throws std::filesystem::filesystem_error naming the file when it cannot be
// opened (a link at its name included) or read.
std::string read_data_file(const std::filesystem::path& file, std::size_t limit);

}  // namespace vantrel
