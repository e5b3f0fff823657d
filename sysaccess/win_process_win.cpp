#include "sysaccess/win_process.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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
std::wstring interpreter() {
  wchar_t buf[MAX_PATH];
  UINT n = GetSystemDirectoryW(buf, MAX_PATH);
  std::wstring dir = n > 0 && n < MAX_PATH
                         ? std::wstring(buf, n)
                         : env(L"SystemRoot").value_or(L"C:\\Windows") + L"\\System32";
  return dir + L"\\cmd.exe";
}

CmdResult launch_failed(const std::string& program, DWORD err) {
  CmdResult r;
  r.code = Backend::LAUNCH_FAILED;
  r.out = "could not start " + program + ": " + error_text(err);
  r.launch_failed = true;
  return r;
}

}  // namespace

CmdResult run_process(const Command& cmd, double timeout_seconds) {
  const auto start = std::chrono::steady_clock::now();
  std::string program = cmd.is_text() ? cmd.text() : (cmd.argv().empty() ? "" : cmd.argv()[0]);
  std::wstring app, line;
  if (cmd.is_text()) {
    app = interpreter();
    line = app + L" /c \"" + widen(cmd.text()) + L"\"";
  } else {
    line = widen(quote_windows_args(cmd.argv()));
  }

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
  if (!CreateProcessW(app.empty() ? nullptr : app.c_str(), line_buf.data(), nullptr, nullptr, TRUE,
                      flags, nullptr, nullptr, &si.StartupInfo, &pi)) {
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
                    deadline - std::chrono::steady_clock::now())
                    .count();
    DWORD r = left > 0
                  ? WaitForMultipleObjects(
                        n, waits, FALSE, static_cast<DWORD>(std::min<long long>(left, 0x7FFFFFFF)))
                  : WAIT_TIMEOUT;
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
    } else {
      finish_read(*pipes[i]);
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(process.h, &code);
  if (in_job) {
    // The command has finished and closed its streams; what it left running
    // on purpose (an uninstaller's second stage, say) is not ours to end.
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
