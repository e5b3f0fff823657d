#include "engine/restore_point.h"

#include "sysaccess/text_util.h"
#include "sysaccess/sim_backend.h"

namespace vantrel {
namespace {

// Inside a single-quoted PowerShell text a quote is written twice. PowerShell
// also takes the typographic single quotes (U+2018 to U+201B) as quotes, so
// they are doubled as well.
std::string ps_single_quoted(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') {
      out += "''";
    } else if (i + 2 < text.size() && text[i] == '\xE2' && text[i + 1] == '\x80' &&
               static_cast<unsigned char>(text[i + 2]) >= 0x98 &&
               static_cast<unsigned char>(text[i + 2]) <= 0x9B) {
      out += text.substr(i, 3) + text.substr(i, 3);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::pair<bool, std::string> create_restore_point(Backend& b, const std::string& description,
                                                  const RestorePointCall& call,
                                                  std::optional<std::string>* put_back_error) {
  if (put_back_error) put_back_error->reset();
  if (b.sim()) {
    if (auto* sim = dynamic_cast<SimBackend*>(&b)) sim->record("restore point: " + description);
    return {true, "simulated"};
  }
  std::optional<RegValue> old = b.reg_get(SR_FREQ_KEY, SR_FREQ_VALUE);
  // Writing the value creates its key when Windows has none yet; a key made
  // only for these few seconds must not stay behind.
  const std::optional<std::string> made = first_missing(b, SR_FREQ_KEY);

  std::pair<bool, std::string> result;
  try {
    b.reg_set(SR_FREQ_KEY, SR_FREQ_VALUE, std::uint64_t{0}, REG_DWORD_T);
    RPInfo begin;
    begin.dwEventType = 100;
    begin.dwRestorePtType = 12;
    std::u16string desc = utf16_prefix(description, 255);
    desc.copy(begin.szDescription, desc.size());
    SMStatus status;
    const RestorePointCall& sr = call ? call : RestorePointCall(system_restore_call);
    if (!sr(begin, status)) {
      if (status.nStatus == 1058) {
        result = {false,
                  "System Protection is turned off for drive C:. Turn it on with 'Turn on System "
                  "Protection'."};
      } else {
        result = {false, "Windows refused the restore point (code " +
                             std::to_string(status.nStatus) + ")."};
      }
    } else {
      RPInfo end;
      end.dwEventType = 101;
      end.dwRestorePtType = 12;
      end.llSequenceNumber = status.llSequenceNumber;
      SMStatus end_status;
      sr(end, end_status);
      result = {true, "Restore point created."};
    }
  } catch (...) {
    std::string first = error_text(std::current_exception());
    CmdResult r =
        b.ps("Checkpoint-Computer -Description '" + ps_single_quoted(utf8_prefix(description, 60)) +
             "' -RestorePointType MODIFY_SETTINGS");
    if (r.code == 0) {
      result = {true, "Restore point created."};
    } else {
      result = {false, "Restore point failed: " + first + " / " +
                           utf8_prefix(strip_ascii_space(r.out), 200)};
    }
  }

  // The user's own limit must come back whatever happened above; when it
  // cannot, say so rather than lose the outcome of the restore point.
  try {
    if (!old) {
      b.reg_del_value(SR_FREQ_KEY, SR_FREQ_VALUE);
      // Unless something else was written into it meanwhile.
      if (made && b.key_exists(*made) && !b.tree_has_values(*made)) b.key_delete_tree(*made);
    } else {
      b.reg_set(SR_FREQ_KEY, SR_FREQ_VALUE, old->data, old->type);
    }
  } catch (...) {
    std::string err = error_text(std::current_exception());
    if (put_back_error) {
      *put_back_error = err;
    } else {
      result.second += " (could not put back " + std::string(SR_FREQ_VALUE) + ": " + err + ")";
    }
  }
  return result;
}

CmdResult enable_system_protection(Backend& b) {
  return b.ps(R"(Enable-ComputerRestore -Drive "$env:SystemDrive\")");
}

}  // namespace vantrel
