#include "sysaccess/win_process.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "sysaccess/system_info.h"
#include "sysaccess/win_util.h"

namespace vantrel::win {

namespace {

struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE v) : h(v == INVALID_HANDLE_VALUE ? nullptr : v) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  void reset(HANDLE v = nullptr) {
    if (h) CloseHandle(h);
    h = v == INVALID_HANDLE_VALUE ? nullptr : v;
  }
  explicit operator bool() const { return h != nullptr; }
};

// An inbound pipe whose read end we read overlapped (so one thread can wait
// on both streams, the process and the deadline at once) and whose write end
// the child inherits.
struct Pipe {
  Handle read, write;
  OVERLAPPED ov{};
  Handle event;
  char buf[4096];
  std::string data;
  bool open = false;
  bool pending = false;
};

bool make_pipe(Pipe& p) {
  static std::atomic<unsigned> counter{0};
  std::wstring name = L"\\\\.\\pipe\\vantrel-run-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                      std::to_wstring(counter++) + L"-" + std::to_wstring(GetTickCount64());
  p.read.reset(CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536, 0, nullptr));
  if (!p.read) return false;
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  p.write.reset(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &sa, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!p.write) return false;
  p.event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!p.event) return false;
  p.open = true;
  return true;
}

// Starts the next read; the event is set when it completes (also when it
// completes at once).
void start_read(Pipe& p) {
  ResetEvent(p.event.h);
  p.ov = OVERLAPPED{};
  p.ov.hEvent = p.event.h;
  if (ReadFile(p.read.h, p.buf, sizeof(p.buf), nullptr, &p.ov) ||
      GetLastError() == ERROR_IO_PENDING) {
    p.pending = true;
  } else {
    p.open = false;  // broken pipe: every writer has gone
  }
}

void finish_read(Pipe& p) {
  DWORD n = 0;
  p.pending = false;
  if (GetOverlappedResult(p.read.h, &p.ov, &n, FALSE)) {
    p.data.append(p.buf, n);
    start_read(p);
  } else {
    p.open = false;
  }
}

void cancel_read(Pipe& p) {
  if (!p.pending) return;
  CancelIoEx(p.read.h, &p.ov);
  DWORD n = 0;
  GetOverlappedResult(p.read.h, &p.ov, &n, TRUE);  // ours: completes at once
  p.pending = false;
}

std::string normalise_line_ends(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      out += '\n';
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The system folder's own cmd.exe: ComSpec and the program search are the
// user's to change, and the elevated process must not follow them.
std::wstring interpreter() { return system_folder() + L"\\cmd.exe"; }

// The program file of a command list: a name without any folder is taken
// from `tools` (".exe" added when it has no extension), never through the
// system's search, which looks in this program's own folder and the current
// folder first.
std::wstring program_file(const std::wstring& program, const std::wstring& tools) {
  if (program.find_first_of(L"\\/:") != std::wstring::npos) return program;
  std::wstring file = tools + L"\\" + program;
  if (program.find(L'.') == std::wstring::npos) file += L".exe";
  return file;
}

bool is_name(std::wstring_view entry, std::wstring_view name) {
  return entry.size() > name.size() && entry[name.size()] == L'=' &&
         CompareStringOrdinal(entry.data(), static_cast<int>(name.size()), name.data(),
                              static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
}

// This process's environment for a child: `tools` first on PATH, and
// NoDefaultCurrentDirectoryInExePath set, so that the interpreter looks for
// a program neither in its current folder nor anywhere before `tools`.
std::vector<wchar_t> child_environment(const std::wstring& tools) {
  std::vector<std::wstring> entries;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* p = block; *p; p += std::wcslen(p) + 1) entries.emplace_back(p);
    FreeEnvironmentStringsW(block);
  }
  bool had_path = false;
  std::vector<std::wstring> kept;
  for (auto& e : entries) {
    if (is_name(e, L"NoDefaultCurrentDirectoryInExePath")) continue;
    if (is_name(e, L"PATH")) {
      std::size_t eq = e.find(L'=');
      std::wstring rest = e.substr(eq + 1);
      e = e.substr(0, eq + 1) + tools + (rest.empty() ? L"" : L";" + rest);
      had_path = true;
    }
    kept.push_back(std::move(e));
  }
  if (!had_path) kept.push_back(L"Path=" + tools);
  kept.push_back(L"NoDefaultCurrentDirectoryInExePath=1");
  // The system expects the block sorted by name, letter case aside.
  std::stable_sort(kept.begin(), kept.end(), [](const std::wstring& a, const std::wstring& b) {
    std::wstring_view na(a.data(), a.find(L'=', a.empty() || a[0] != L'=' ? 0 : 1));
    std::wstring_view nb(b.data(), b.find(L'=', b.empty() || b[0] != L'=' ? 0 : 1));
    return CompareStringOrdinal(na.data(), static_cast<int>(na.size()), nb.data(),
                                static_cast<int>(nb.size()), TRUE) == CSTR_LESS_THAN;
  });
  std::vector<wchar_t> block;
  for (const auto& e : kept) {
    block.insert(block.end(), e.begin(), e.end());
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

CmdResult launch_failed(const std::string& program, DWORD err) {
  CmdResult r;
  r.code = Backend::LAUNCH_FAILED;
  r.out = "could not start " + program + ": " + error_text(err);
  r.launch_failed = true;
  return r;
}

}  // namespace

CmdResult run_process(const Command& cmd, double timeout_seconds, const std::string& tools_utf8) {
  const auto start = std::chrono::steady_clock::now();
  std::string program = cmd.is_text() ? cmd.text() : (cmd.argv().empty() ? "" : cmd.argv()[0]);
  std::wstring tools = tools_utf8.empty() ? system_folder() : widen(tools_utf8);
  while (tools.size() > 3 && (tools.back() == L'\\' || tools.back() == L'/')) tools.pop_back();
  std::wstring app, line;
  if (cmd.is_text()) {
    app = interpreter();
    line = app + L" /c \"" + widen(cmd.text()) + L"\"";
  } else {
    if (cmd.argv().empty()) return launch_failed(program, ERROR_INVALID_PARAMETER);
    app = program_file(widen(program), tools);
    line = widen(quote_windows_args(cmd.argv()));
  }
  std::vector<wchar_t> environment = child_environment(tools);

  Pipe out, err;
  if (!make_pipe(out) || !make_pipe(err)) return launch_failed(program, GetLastError());
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  Handle nul(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!nul) return launch_failed(program, GetLastError());

  // The child inherits these three handles and nothing else of ours.
  HANDLE inherit[3] = {nul.h, out.write.h, err.write.h};
  SIZE_T attr_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attr_size);
  std::vector<unsigned char> attr_buf(attr_size);
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_buf.data());
  if (!InitializeProcThreadAttributeList(attrs, 1, 0, &attr_size)) {
    return launch_failed(program, GetLastError());
  }
  std::unique_ptr<std::remove_pointer_t<LPPROC_THREAD_ATTRIBUTE_LIST>,
                  decltype(&DeleteProcThreadAttributeList)>
      attrs_guard(attrs, &DeleteProcThreadAttributeList);
  if (!UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit,
                                 sizeof(inherit), nullptr, nullptr)) {
    return launch_failed(program, GetLastError());
  }

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof(si);
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = nul.h;
  si.StartupInfo.hStdOutput = out.write.h;
  si.StartupInfo.hStdError = err.write.h;
  if (cmd.is_text()) {
    si.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = SW_HIDE;
  }
  si.lpAttributeList = attrs;

  // The job takes in the child and everything it starts, so a time-out can
  // end the real work and not only the interpreter; closing our handle to it
  // ends whatever is left.
  Handle job(CreateJobObjectW(nullptr, nullptr));
  if (job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION lim{};
    // No breakaway: a child that left the job would outlive the time-out.
    // What is still running after a normal end is spared below by clearing
    // the limits.
    lim.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &lim, sizeof(lim));
  }

  PROCESS_INFORMATION pi{};
  std::vector<wchar_t> line_buf(line.begin(), line.end());
  line_buf.push_back(L'\0');
  DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT |
                CREATE_UNICODE_ENVIRONMENT;
  if (!CreateProcessW(app.c_str(), line_buf.data(), nullptr, nullptr, TRUE, flags,
                      environment.data(), tools.c_str(), &si.StartupInfo, &pi)) {
    return launch_failed(program, GetLastError());
  }
  Handle process(pi.hProcess), thread(pi.hThread);
  bool in_job = job && AssignProcessToJobObject(job.h, process.h);
  ResumeThread(thread.h);
  // Only the child's copies keep the streams open now.
  out.write.reset();
  err.write.reset();
  nul.reset();

  auto terminate = [&] {
    if (in_job) {
      TerminateJobObject(job.h, 1);
    } else {
      TerminateProcess(process.h, 1);
    }
  };

  start_read(out);
  start_read(err);
  const auto deadline =
      start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                  std::chrono::duration<double>(std::clamp(timeout_seconds, 0.0, 1e8)));
  bool exited = false;
  std::chrono::steady_clock::time_point grace_end{};
  while (!exited || out.pending || err.pending) {
    HANDLE waits[3];
    Pipe* pipes[3] = {nullptr, nullptr, nullptr};
    DWORD n = 0;
    if (!exited) waits[n++] = process.h;
    for (Pipe* p : {&out, &err}) {
      if (p->pending) {
        pipes[n] = p;
        waits[n++] = p->event.h;
      }
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    (exited ? grace_end : deadline) - std::chrono::steady_clock::now())
                    .count();
    DWORD r = left > 0
                  ? WaitForMultipleObjects(
                        n, waits, FALSE, static_cast<DWORD>(std::min<long long>(left, 0x7FFFFFFF)))
                  : WAIT_TIMEOUT;
    if (exited && (r == WAIT_TIMEOUT || r == WAIT_FAILED)) {
      // The program has ended; a process it started still holds the
      // streams. That one was started on purpose (a "start", an
      // uninstaller's second stage): keep what was read and let it run.
      cancel_read(out);
      cancel_read(err);
      break;
    }
    if (r == WAIT_TIMEOUT || r == WAIT_FAILED) {
      // A grandchild may still hold the pipes: end the whole job and never
      // wait on the pipes again.
      terminate();
      cancel_read(out);
      cancel_read(err);
      CmdResult t;
      t.code = 1;
      t.out = "timed out";
      t.timed_out = true;
      return t;
    }
    DWORD i = r - WAIT_OBJECT_0;
    if (i >= n) continue;
    if (waits[i] == process.h) {
      exited = true;
      grace_end = std::min(deadline, std::chrono::steady_clock::now() +
                                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(OUTPUT_GRACE_SECONDS)));
    } else {
      finish_read(*pipes[i]);
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(process.h, &code);
  if (in_job) {
    // The command has finished; what it left running on purpose (an
    // uninstaller's second stage, say) is not ours to end.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION lim{};
    SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &lim, sizeof(lim));
  }
  CmdResult res;
  res.code = static_cast<std::int64_t>(code);
  res.out =
      normalise_line_ends(ansi_to_utf8(out.data)) + normalise_line_ends(ansi_to_utf8(err.data));
  return res;
}

}  // namespace vantrel::win
