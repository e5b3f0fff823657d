/*
 * Runs download_to and run_installer inside a temporary folder, with the network replaced by
 * functions that hand over a status and then pieces of a body. info_for builds the release record
 * from one body's size and digest, and the stream then delivers that body or a different one. The
 * tests compare the error text, the kept file and the state of the Updates folder afterwards. A
 * good file stays, a refused body takes the folder with it, and a refused status or a transport
 * error leaves the folder in place. The link and installer tests are built only off Windows.
 */
#include "updates/download.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "testing/temp_dir.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
const std::string BASE = "https://updates.example.test";

// Binary mode keeps every byte as it is on disk, so the result can be compared with the served
// body. A file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Serves `body` with `status` in pieces of `piece` bytes.
StreamFn serve(std::string body, long status = 200, std::size_t piece = DOWNLOAD_CHUNK) {
  // The lambda holds its own copies of the body, status and piece size, so it may be called after
  // serve has returned. It ignores the address: a link is refused by the code under test or not at
  // all.
  return [=](const std::string&, const std::function<void(long)>& on_status,
             const std::function<void(std::string_view)>& on_chunk) {
    on_status(status);
    // substr cuts the last piece to what remains. An empty body makes no call to on_chunk, so the
    // receiver sees a status and then the end.
    for (std::size_t i = 0; i < body.size(); i += piece) on_chunk(std::string_view(body).substr(i, piece));
  };
}

UpdateInfo info_for(const std::string& body, std::string url = BASE + "/vantrelpc/Setup.exe") {
  return UpdateInfo("9.0.0", std::move(url), sha256_hex(body), static_cast<std::int64_t>(body.size()));
}

// The fixture only names these folders and creates neither, so a first download has to make them
// both. The space in the folder name travels through each path that is used.
struct Download : ::testing::Test {
  vantrel::test::TempDir tmp;
  fs::path install() const { return tmp.path() / "Vantrel PC"; }
  fs::path updates() const { return install() / "Updates"; }
};

TEST_F(Download, AGoodBodyIsKeptAndReportedChunkByChunk) {
  // Two full pieces and 17 bytes more: three calls to on_chunk, and so three progress reports.
  std::string body(DOWNLOAD_CHUNK * 2 + 17, 'x');
  // One differing byte keeps the body from being uniform, so pieces stored in the wrong order
  // would show in the comparison.
  body[5] = 'y';
  std::vector<std::pair<std::int64_t, std::int64_t>> calls;
  auto path = download_to(BASE, install(), info_for(body),
                          [&](std::int64_t got, std::int64_t size) { calls.emplace_back(got, size); },
                          serve(body));
  EXPECT_EQ(fs::path(path), updates() / "Setup.exe");
  EXPECT_EQ(read_file(path), body);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].first, static_cast<std::int64_t>(DOWNLOAD_CHUNK));
  // The first number is a running total, not the size of the piece: the last report has to equal
  // the full size.
  EXPECT_EQ(calls.back(), (std::pair<std::int64_t, std::int64_t>(body.size(), body.size())));
}

TEST_F(Download, RefusalsAndWhatTheyLeave) {
  const std::string body = "MZ installer bytes";
  // The signed body has 18 bytes. The cases below serve 19, 17, 18 with one byte altered, and 0;
  // the altered one has the right size, so the digest alone gives it away.
  std::string changed = body;
  changed[3] = '!';
  // folder_left tells when the refusal comes. A bad link is refused before the folder is made, a
  // bad status after it was made but with nothing in it, and a bad body removes the folder again.
  struct Case {
    const char* what;
    UpdateInfo info;
    StreamFn stream;
    std::string message;
    bool folder_left;
  } cases[] = {
      {"http link", info_for(body, "http://updates.example.test/vantrelpc/Setup.exe"), serve(body),
       "The update link is not on the update server - stopped.", false},
      {"other host", info_for(body, "https://evil.example.test/vantrelpc/Setup.exe"), serve(body),
       "The update link is not on the update server - stopped.", false},
      {"redirect", info_for(body), serve("", 302), "The update server answered 302 - stopped.", true},
      {"one byte too long", info_for(body), serve(body + "!"),
       "The download is bigger than the signed size - stopped.", false},
      {"one byte short", info_for(body), serve(body.substr(1)),
       "The download does not match the signed release - it was deleted and nothing was installed.", false},
      {"one byte changed", info_for(body), serve(changed),
       "The download does not match the signed release - it was deleted and nothing was installed.", false},
      {"empty body", info_for(body), serve(""),
       "The download does not match the signed release - it was deleted and nothing was installed.", false},
  };
  for (auto& c : cases) {
    // Starting without the folder makes its presence afterwards the work of this case and not of
    // the one before.
    fs::remove_all(updates());
    try {
      download_to(BASE, install(), c.info, {}, c.stream);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const UpdateError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.what;
    }
    EXPECT_EQ(fs::exists(updates()), c.folder_left) << c.what;
    // is_empty throws for a missing path, so it is asked only where the folder is expected.
    if (c.folder_left) {
      EXPECT_TRUE(fs::is_empty(updates())) << c.what;
    }
  }
}

TEST_F(Download, TooLongNeverWritesPastTheSignedSize) {
  std::string body(100, 'a');
  std::size_t largest = 0;
  auto watch = [&](const std::string& url, const std::function<void(long)>& on_status,
                   const std::function<void(std::string_view)>& on_chunk) {
    on_status(200);
    // Five pieces of 40 bytes are offered against a signed size of 100. The totals 40 and 80 fit;
    // the third piece would make 120 and has to be refused.
    for (int i = 0; i < 5; ++i) {
      on_chunk(std::string(40, 'a'));
      // Measured after each piece that was accepted. file_size throws another kind of error if the
      // file is missing, so the download must also grow under its final name for this test to
      // pass.
      largest = std::max<std::size_t>(largest, fs::file_size(updates() / "Setup.exe"));
    }
    (void)url;
  };
  EXPECT_THROW(download_to(BASE, install(), info_for(body), {}, watch), UpdateError);
  EXPECT_LE(largest, 100u);
  EXPECT_FALSE(fs::exists(updates()));
}

TEST_F(Download, NamesAndFoldersAndAddressForms) {
  const std::string body = "bytes";
  // The host matches in any letter case and with a port that the base does not have. The name has
  // no extension, so ".exe" is added to it.
  UpdateInfo plain = info_for(body, "https://UPDATES.example.test:8443/vantrelpc/setup");
  EXPECT_EQ(fs::path(download_to(BASE, install(), plain, {}, serve(body))).filename(), "setup.exe");
  // An extension that is already there in capitals is kept, not doubled.
  UpdateInfo upper = info_for(body, "HTTPS://updates.example.test/vantrelpc/Setup.EXE");
  EXPECT_EQ(fs::path(download_to(BASE, install(), upper, {}, serve(body))).filename(), "Setup.EXE");
  // A new download starts from an empty folder.
  std::ofstream(updates() / "old.exe") << "old";
  download_to(BASE, install(), info_for(body), {}, serve(body));
  EXPECT_FALSE(fs::exists(updates() / "old.exe"));
  // An error of the transport passes up as it is and leaves the folder.
  auto broken = [](const std::string&, const std::function<void(long)>& on_status,
                   const std::function<void(std::string_view)>& on_chunk) {
    on_status(200);
    // Two of the five signed bytes arrive before the connection breaks.
    on_chunk("by");
    throw std::runtime_error("connection reset");
  };
  try {
    download_to(BASE, install(), info_for(body), {}, broken);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    // The catch above would take an UpdateError too, since that derives from runtime_error; the
    // unchanged text shows that the transport's own error came through.
    EXPECT_STREQ(e.what(), "connection reset");
  }
  EXPECT_TRUE(fs::exists(updates()));
}

#ifndef _WIN32
// Updates is a link to a folder with someone's own file in it. Emptying the folder through the
// link would delete that file, so the download has to stop instead.
TEST_F(Download, ALinkInPlaceOfTheFolderIsNeverEmptied) {
  fs::create_directories(install());
  fs::create_directories(tmp.path() / "Documents");
  std::ofstream(tmp.path() / "Documents" / "keep.txt") << "mine";
  fs::create_directory_symlink(tmp.path() / "Documents", updates());
  EXPECT_THROW(download_to(BASE, install(), info_for("b"), {}, serve("b")), UpdateError);
  EXPECT_TRUE(fs::exists(tmp.path() / "Documents" / "keep.txt"));
}

TEST_F(Download, TheInstallerStartsDetachedFromItsFolderOnlyWhenUnchanged) {
  // The record lies outside Updates, where the next download's emptying cannot reach it.
  const fs::path record = tmp.path() / "started.txt";
  // Ends in a comment, so a byte changed there leaves a script that still runs.
  const std::string script = "#!/bin/sh\necho \"$@\" > '" + record.string() + "'\npwd >> '" +
                             record.string() + "'\n# x\n";
  auto path = download_to(BASE, install(), info_for(script), {}, serve(script));
  // The script can be started only with the execute permission, which is set here after the
  // download.
  fs::permissions(path, fs::perms::owner_all);
  run_installer(path);
  // The script runs on its own, so the test polls for up to 200 x 20 ms, or 4 seconds. The first
  // and last line break are at the same place while there is one line or none; they differ once
  // both lines are written.
  for (int i = 0; i < 200 && (!fs::exists(record) || read_file(record).find('\n') == read_file(record).rfind('\n')); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(read_file(record), "/S /RELAUNCH\n" + updates().string() + "\n");

  // Changed after the download, by more bytes or by one byte in place (the
  // same size), the file is never started.
  struct Change {
    const char* what;
    std::function<void(const std::string&)> apply;
    bool same_size;
  } changes[] = {
      {"bytes added", [](const std::string& p) { std::ofstream(p, std::ios::app) << "# planted\n"; },
       false},
      {"one byte changed in place",
       [&](const std::string& p) {
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         // The script ends in "x" and a line break, so size - 2 is the "x" of the closing comment.
         // Opening for both reading and writing does not cut the file off.
         f.seekp(static_cast<std::streamoff>(script.size() - 2));
         f.put('y');
       },
       true},
  };
  for (const auto& c : changes) {
    // With the old record gone, a record found later can only come from a start in this round.
    fs::remove(record);
    path = download_to(BASE, install(), info_for(script), {}, serve(script));
    fs::permissions(path, fs::perms::owner_all);
    c.apply(path);
    // Proves that the change is the kind the case claims: the second one could not be noticed by
    // comparing sizes.
    EXPECT_EQ(fs::file_size(path) == script.size(), c.same_size) << c.what;
    EXPECT_THROW(run_installer(path), UpdateError) << c.what;
    // A script started by mistake would run detached, so it gets time to write its record before
    // the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(record)) << c.what << ": it was started";
  }
  EXPECT_THROW(run_installer((updates() / "never-downloaded.exe").string()), UpdateError);
}
#endif

}  // namespace
}  // namespace vantrel
