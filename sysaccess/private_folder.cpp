#include "sysaccess/private_folder.h"

#include <stdexcept>

#include "sysaccess/text_util.h"

namespace vantrel::platform {

namespace fs = std::filesystem;

namespace {

void ensure(const fs::path& dir, const PrivateFolderCalls& c) {
  PrivateFolderState st = c.look(dir);
  if (st.kind == PrivateFolderState::missing) {
    if (c.create(dir)) return;
    st = c.look(dir);  // made by someone else meanwhile: judged like any other
  }
  const std::string shown = printable(path_to_utf8(dir));
  if (st.kind != PrivateFolderState::folder) {
    throw std::runtime_error("The data folder " + shown +
                             " is not a plain folder (a link or a file stands there); Vantrel PC "
                             "does not use it. Remove it and start again.");
  }
  if (st.owner != c.user()) {
    throw std::runtime_error("The data folder " + shown + " belongs to another user (user id " +
                             std::to_string(st.owner) +
                             "); Vantrel PC does not use it. Have it removed, or set TMPDIR to a "
                             "folder of your own.");
  }
  if ((st.mode & 077) != 0) c.restrict(dir);
}

}  // namespace

void secure_private_folder(const fs::path& dir, const PrivateFolderCalls& c) {
  // Outside in: a folder is only entered once the one around it is known to
  // be the user's own, so nothing can be swapped underneath.
  ensure(dir.parent_path(), c);
  ensure(dir, c);
  for (const char* sub : {"undo", "backups", "logs"}) ensure(dir / sub, c);
}

}  // namespace vantrel::platform
