#pragma once
// What the one-time jobs need beyond the backend: environment variables,
// file-system listing, sizes and deletion that never follow links, and a
// detached process start. StdSystemOps is the portable std::filesystem form;
// on Windows default_system_ops() is the Win32 form, which also knows
// directory junctions.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class SystemOps {
 public:
  virtual ~SystemOps() = default;

  // The variable's value, its name compared without regard to letter case;
  // nullopt when unset.
  virtual std::optional<std::string> env(const std::string& name) = 0;
  // Whether anything is at `p` (a link whose target is gone counts as
  // nothing). Throws std::filesystem::filesystem_error for an error other
  // than absence.
  virtual bool exists(const std::filesystem::path& p) = 0;
  // The direct entries of a folder, in listing order. Throws when `dir` is
  // not a folder or cannot be listed.
  virtual std::vector<std::filesystem::path> list(const std::filesystem::path& dir) = 0;
  // True for a folder (following links) that is not itself a symbolic link.
  // A directory junction counts as such a folder; remove_tree refuses it.
  // Throws when the entry cannot be examined.
  virtual bool is_plain_folder(const std::filesystem::path& p) = 0;
  // A file's size, of its target for a link. Throws.
  virtual std::uint64_t file_size(const std::filesystem::path& p) = 0;
  // The sizes of all files below `dir` at any depth, not descending into
  // links or junctions; what cannot be listed or sized adds nothing.
  virtual std::uint64_t tree_size(const std::filesystem::path& dir) = 0;
  // Deletes a file, or a link itself (never its target). Never clears a
  // read-only attribute. Throws.
  virtual void remove_entry(const std::filesystem::path& p) = 0;
  // Deletes a folder with everything in it, depth first, links and
  // junctions inside it as links; stops at (throws for) the first entry that
  // cannot be removed. Refuses a link or junction given as `dir` itself.
  virtual void remove_tree(const std::filesystem::path& dir) = 0;
  // The absolute path that `p` finally names, every link, junction and short
  // name in it resolved; nullopt when nothing is there or it cannot be
  // opened. Never throws.
  virtual std::optional<std::filesystem::path> resolve(const std::filesystem::path& p) = 0;
  // True when `p` itself is a symbolic link or (on Windows) any other
  // reparse point such as a directory junction; false when nothing is there.
  // Never throws.
  virtual bool is_link(const std::filesystem::path& p) = 0;
  // Starts `command_line` detached, without a console window and with
  // standard handles on the null device; does not wait. A program named
  // without a folder is taken from the Windows folder, never looked up in
  // the current folder or the search path. Throws BackendError when it
  // cannot start (always off Windows).
  virtual void start_detached(const std::string& command_line) = 0;
};

// The portable implementation (std::filesystem; knows symbolic links only).
class StdSystemOps : public SystemOps {
 public:
  std::optional<std::string> env(const std::string& name) override;
  bool exists(const std::filesystem::path& p) override;
  std::vector<std::filesystem::path> list(const std::filesystem::path& dir) override;
  bool is_plain_folder(const std::filesystem::path& p) override;
  std::uint64_t file_size(const std::filesystem::path& p) override;
  std::uint64_t tree_size(const std::filesystem::path& dir) override;
  void remove_entry(const std::filesystem::path& p) override;
  void remove_tree(const std::filesystem::path& dir) override;
  std::optional<std::filesystem::path> resolve(const std::filesystem::path& p) override;
  bool is_link(const std::filesystem::path& p) override;
  void start_detached(const std::string& command_line) override;
};

// The process-wide implementation for this platform (not owned by the caller).
SystemOps& default_system_ops();

// Expands %NAME%, $NAME and ${NAME} from ops.env (letter case of NAME
// ignored); unset variables stay as written, %% and $$ give one sign, text
// between single quotes is left alone. One pass: values are not expanded
// again.
std::string expand_vars(const std::string& text, SystemOps& ops);

// The program file to start for `command_line`: when its program word (the
// first word, or the text between leading double quotes) names no folder,
// that name in `windows_dir` (".exe" added to a name without a dot); empty
// when the word names its own folder or `windows_dir` is empty.
std::string _program_file(const std::string& command_line, const std::string& windows_dir);

// Whole-name match where "*" stands for any run of characters (none
// included) and every other character for itself, ASCII letter case ignored.
bool wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace vantrel
